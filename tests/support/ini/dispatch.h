// Test support for the INI unit tests: runs commands in-process through the
// framework's DispatchSync, as the host would through the export.
#pragma once
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "library/module.h"
#include "pellorin.h"
#include "platform/sys_string.h"

namespace pellorin {
namespace testing_dispatch {

inline std::u16string Number(std::size_t n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010u", static_cast<unsigned>(n));
  return std::u16string(digits, digits + 10);
}

// A field packet: "%010d" count, then "%010d" length and text of each.
inline std::u16string Packet(const std::vector<std::u16string>& fields) {
  std::u16string out = Number(fields.size());
  for (const std::u16string& f : fields) out += Number(f.size()) + f;
  return out;
}

struct Outcome {
  std::int32_t code;
  std::u16string results;  // the result string of DispatchSync
};

// Runs "ini.<command>," with the return code variable "rc" and the given
// name/value pairs.
inline Outcome RunCommand(const std::u16string& command,
                          std::initializer_list<std::u16string> pairs) {
  std::vector<std::u16string> fields{u"rc"};
  fields.insert(fields.end(), pairs.begin(), pairs.end());
  std::u16string request = u"ini." + command + u"," + Packet(fields);
  platform::SysString text = platform::SysAlloc(
      request.data(), static_cast<std::uint32_t>(request.size()));
  platform::SysString result = nullptr;
  Outcome outcome;
  outcome.code = ::DispatchSync(text, &result);
  outcome.results = result == nullptr
                        ? std::u16string()
                        : std::u16string(result, platform::SysLength(result));
  platform::SysFree(result);
  platform::SysFree(text);
  return outcome;
}

// The result string that carries one value for the variable "val".
inline std::u16string ValueResult(const std::u16string& value) {
  return Packet({u"val", value});
}

}  // namespace testing_dispatch
}  // namespace pellorin
