// What both targets' locks share: names, and the byte ranges of the lock
// file beside an INI file.
#include "platform/writer_lock.h"

#include <cstdio>

#include "platform/fault_state.h"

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

std::u16string LockFileBeside(const std::u16string& path) {
  const std::u16string::size_type slash = path.find_last_of(u"\\/");
  const std::u16string folder =
      slash == std::u16string::npos ? std::u16string()
                                    : path.substr(0, slash + 1);
  const std::u16string leaf =
      slash == std::u16string::npos ? path : path.substr(slash + 1);
  // The longest name a folder takes: 255 UTF-16 units (Windows) or bytes
  // of UTF-8 (posix, and Wine's names); a unit takes at most 3 bytes.
  const std::u16string name = u"." + leaf + u".~pel-lock";
  if (name.size() * 3 <= 255) return folder + name;
  std::size_t bytes = 0;
  for (char16_t unit : name) bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
  if (bytes <= 255) return folder + name;
  const std::string hash = WriterLockName(leaf);
  return folder + u".~pel-" + std::u16string(hash.begin(), hash.end()) +
         u".lock";
}

void PauseWhenLocked() { fault::PauseAt(fault::Step::kLocked); }

}  // namespace platform
