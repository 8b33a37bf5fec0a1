/*
 * Maps each of the six framework return codes to the fixed text the manifest publishes for it; any
 * other code, including 0, gives null.
 */
#include "plugin/framework_codes.h"

namespace pellorin {

const char* FrameworkErrorText(std::int32_t code) {
  switch (code) {
    case ERR_UNKNOWN_EXCEPTION:
      return "The plugin raised an unknown exception.";
    case ERR_NO_SUCH_ALIAS:
      return "The plugin alias name specified does not exist.";
    case ERR_NO_SUCH_COMMAND:
      return "The command specified does not exist.";
    case ERR_COM_EXCEPTION:
      return "The plugin raised a 'COM' exception.";
    case ERR_ASYNC_ONLY:
      return "The command can only be called asynchronously.";
    case ERR_RESOURCE:
      return "The command failed to execute due to a temporary system "
             "resource error.";
    default:
      return nullptr;
  }
}

}  // namespace pellorin
