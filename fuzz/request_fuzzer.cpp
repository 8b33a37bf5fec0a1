// A whole request through DispatchSync: arbitrary request text, including
// arbitrary packets, for the product's INI commands on instance "ini". Every
// parameter that the commands would take as "path" is redirected into a
// private temporary folder (which is also the current directory), so the
// fuzzer never touches a file elsewhere.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/plugin_string.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/host_calls.h"
#include "ini/commands/commands.h"
#include "library/module.h"
#include "pellorin.h"

namespace {

using pellorin::PluginString;

// Where the packet of a request starts, found as the dispatcher finds it;
// npos when a NUL ends the request before it.
std::size_t PacketStart(const std::u16string& r) {
  std::size_t i = 0;
  while (i < r.size() && pellorin::IsWhiteSpace(r[i])) ++i;
  while (i < r.size() && r[i] != u'.' && r[i] != 0) ++i;
  if (i < r.size() && r[i] == 0) return std::u16string::npos;
  if (i < r.size()) ++i;
  while (i < r.size() && r[i] != u',' && r[i] != 0) ++i;
  if (i < r.size() && r[i] == 0) return std::u16string::npos;
  if (i < r.size()) ++i;
  while (i < r.size() && pellorin::IsWhiteSpace(r[i])) ++i;
  return i;
}

// One of three files in the temporary folder, or the empty path.
std::u16string SafePath(const std::u16string& value) {
  if (value.empty()) return value;
  unsigned h = 0;
  for (char16_t u : value) h = h * 33 + u;
  return fuzz::FromAscii(fuzz::TempFolder() + "/f" + std::to_string(h % 3) +
                         ".ini");
}

// The request with every path parameter redirected. A request without one
// goes through unchanged, malformed packet and all.
std::u16string Confine(const std::u16string& request) {
  std::size_t start = PacketStart(request);
  if (start == std::u16string::npos) return request;
  std::vector<std::u16string> fields =
      fuzz::ReadFields(request, static_cast<std::int32_t>(start));
  bool redirected = false;
  for (std::size_t i = 1; i + 1 < fields.size(); i += 2) {
    PluginString name(fields[i].data(), static_cast<int>(fields[i].size()));
    if (name.Trim().CompareNoCase(u"path") == 0) {
      fields[i + 1] = SafePath(fields[i + 1]);
      redirected = true;
    }
  }
  if (!redirected) return request;
  return request.substr(0, start) + fuzz::Packet(fields);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TempFolder();
  pellorin::ModuleAttach(pellorin::kIniCommands);
  if (OnLoad(u"ini") != 0) fuzz::Fail("OnLoad of the instance ini");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string& folder = fuzz::TempFolder();
  fuzz::EmptyFolder(folder);
  fuzz::Input in(data, size);
  // The first byte says which of the files exist beforehand; the next
  // piece is their content.
  std::uint8_t files = in.Byte();
  std::string content = in.Bytes(4096);
  for (int i = 0; i < 3; ++i) {
    if (files & (1 << i)) {
      fuzz::WriteFile(folder + "/f" + std::to_string(i) + ".ini", content);
    }
  }
  std::u16string request = Confine(in.RestAsUnits());

  fuzz::SyncCall call = fuzz::RunSync(request);
  switch (call.code) {
    case 0:
    case 2:
    case 3:
    case 4:  // the commands' own codes
      FUZZ_CHECK(call.replaced);
      break;
    case -2:
    case -3:  // no such instance or command: result left alone
      FUZZ_CHECK(!call.replaced);
      break;
    default:  // -1, -4, -5, -6 or anything else has no cause here
      fuzz::Fail("unexpected return code");
  }
  return 0;
}
