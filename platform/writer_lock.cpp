// What both targets' writer locks share: the name of a key's lock.
#include "platform/writer_lock.h"

#include <cstdio>

namespace platform {

std::string WriterLockName(const std::u16string& key) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char16_t unit : key) {
    hash ^= static_cast<std::uint16_t>(unit);
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace platform
