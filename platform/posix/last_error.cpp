// Per-thread last error of the stand-in, as the Windows thread block keeps it.
#include "platform/posix/last_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/thread.h"

namespace platform {
namespace {
thread_local std::uint32_t last_error = 0;
}  // namespace

void SetLastError(std::uint32_t code) { last_error = code; }
std::uint32_t LastError() { return last_error; }

void SetLastErrorFromErrno(int error, const char* name) {
  std::uint32_t code = 31;  // ERROR_GEN_FAILURE
  switch (error) {
    case ENOENT: {
      code = 2;  // ERROR_FILE_NOT_FOUND
      if (name != nullptr) {
        std::string folder = name;
        const std::string::size_type slash = folder.rfind('/');
        folder = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0) code = 3;  // ERROR_PATH_NOT_FOUND
      }
      break;
    }
    case ENOTDIR:
      code = 3;  // ERROR_PATH_NOT_FOUND
      break;
    case EACCES:
    case EPERM:
    case EISDIR:
      code = 5;  // ERROR_ACCESS_DENIED
      break;
    case EMFILE:
    case ENFILE:
      code = 4;  // ERROR_TOO_MANY_OPEN_FILES
      break;
    case ENOMEM:
      code = kErrorNotEnoughMemory;
      break;
    case EROFS:
      code = 19;  // ERROR_WRITE_PROTECT
      break;
    case EIO:
      code = 1117;  // ERROR_IO_DEVICE
      break;
    case EWOULDBLOCK:
      code = 32;  // ERROR_SHARING_VIOLATION (another open's exclusive flock)
      break;
    case EEXIST:
      code = 80;  // ERROR_FILE_EXISTS
      break;
    case ENOSPC:
    case EDQUOT:
      code = 112;  // ERROR_DISK_FULL
      break;
    case ENAMETOOLONG:
      code = 206;  // ERROR_FILENAME_EXCED_RANGE
      break;
    case EINVAL:
      code = kErrorInvalidParameter;
      break;
    case EXDEV:
      code = 17;  // ERROR_NOT_SAME_DEVICE
      break;
    default:
      break;
  }
  last_error = code;
}

}  // namespace platform
