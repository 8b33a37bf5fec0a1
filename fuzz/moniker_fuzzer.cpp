// Set "Plugin_Moniker" with an arbitrary packet, then a dispatch whose file
// parameter is expanded: the test plug-in's echo command reports its file
// parameter and a plain one, and touches no file. The expansion must give
// either the value unchanged (when no moniker matches) or the path of a
// matching moniker joined to the rest of the value; the plain parameter
// never changes. Monikers live until unload, so the model accumulates them
// as the library does; once it holds kMaxMonikers names, packets that would
// add more are not sent (packets that only replace paths still are), which
// keeps every expansion's walk of the table short.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/host_calls.h"
#include "pellorin.h"
#include "library/module.h"
#include "tests/support/test_commands.h"

namespace {

using U16 = std::u16string;

char16_t Fold(char16_t u) { return u >= u'A' && u <= u'Z' ? u + 32 : u; }

bool StartsWithNoCase(const U16& value, const U16& name) {
  if (value.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (Fold(value[i]) != Fold(name[i])) return false;
  }
  return true;
}

// Text as the library receives it through a terminated string.
U16 UpToNul(const U16& s) { return s.substr(0, s.find(u'\0')); }

// The monikers a packet defines: name and path pairs, empty names dropped,
// a missing last path empty, a later pair replacing an earlier one.
std::map<U16, U16> Monikers(const U16& packet) {
  const std::vector<U16> fields = fuzz::ReadFields(packet, 0);
  std::map<U16, U16> out;
  for (std::size_t i = 0; i < fields.size(); i += 2) {
    if (fields[i].empty()) continue;
    out[fields[i]] = i + 1 < fields.size() ? fields[i + 1] : U16();
  }
  return out;
}

bool Expected(const std::map<U16, U16>& monikers, const U16& value,
              const U16& result) {
  bool matched = false;
  for (const auto& m : monikers) {
    if (!StartsWithNoCase(value, m.first)) continue;
    matched = true;
    const U16& path = m.second;
    U16 rest = value.substr(m.first.size());
    bool separate = !(!path.empty() && path.back() == u'\\') &&
                    !(!rest.empty() && rest.front() == u'\\');
    if (UpToNul(path + (separate ? u"\\" : u"") + rest) == result) return true;
  }
  return !matched && UpToNul(value) == result;
}

constexpr std::size_t kMaxMonikers = 4096;

// What the library's moniker table holds.
std::map<U16, U16>& Model() {
  static auto* model = new std::map<U16, U16>;
  return *model;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::TempFolder();  // nothing is written, but any path would land there
  pellorin::ModuleAttach(pellorin::kTestCommands);
  if (OnLoad(u"t") != 0) fuzz::Fail("OnLoad of the instance t");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  fuzz::Input in(data, size);
  // Set receives terminated text: the packet ends at its first NUL unit.
  const U16 packet = UpToNul(in.LongUnits(4096));
  const U16 value = in.RestAsUnits();

  std::map<U16, U16>& model = Model();
  const std::map<U16, U16> defined = Monikers(packet);
  std::size_t added = 0;
  for (const auto& m : defined) added += model.count(m.first) == 0 ? 1 : 0;
  if (model.size() + added <= kMaxMonikers) {
    FUZZ_CHECK(Set(u"Plugin_Moniker", packet.c_str()) == 0);
    for (const auto& m : defined) model[m.first] = m.second;
  }

  fuzz::SyncCall call = fuzz::RunSync(
      U16(u"t.echo,") + fuzz::Packet({u"rc", u"path", value, u"plain", value,
                                      u"result", u"r", u"plainResult", u"p"}));
  FUZZ_CHECK(call.code == 0);
  U16 expanded, plain;
  FUZZ_CHECK(fuzz::ResultFor(call, u"r", &expanded));
  FUZZ_CHECK(fuzz::ResultFor(call, u"p", &plain));
  FUZZ_CHECK(plain == UpToNul(value));
  FUZZ_CHECK(Expected(model, value, expanded));
  return 0;
}
