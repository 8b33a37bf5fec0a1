// getVal's handler called directly, with no request, dispatch or thread:
// the work a thread-per-call design adds its thread to.
#pragma once
#include <string>

namespace bench {

// The value of key in section of path, or the empty text.
std::u16string CallGetValDirectly(const std::u16string& path,
                                  const std::u16string& section,
                                  const std::u16string& key);

}  // namespace bench
