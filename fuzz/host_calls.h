// In-process host calls for the fuzz targets that link the framework:
// DispatchSync as a host makes it, and checks on its result string.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/field_packet.h"
#include "foundation/plugin_string.h"
#include "foundation/string_queue.h"
#include "fuzz/fuzz_support.h"
#include "platform/sys_string.h"
#include "pellorin.h"

namespace fuzz {

// The strings that ReadFieldPacket reads from the packet at start.
inline std::vector<std::u16string> ReadFields(const std::u16string& text,
                                              std::int32_t start) {
  pellorin::StringQueue queue;
  pellorin::ReadFieldPacket(
      pellorin::PluginString(text.data(), static_cast<int>(text.size())), start,
      queue);
  std::vector<std::u16string> fields;
  while (!queue.IsEmpty()) {
    pellorin::PluginString s = queue.PopFront();
    fields.emplace_back(s.Text(), static_cast<std::size_t>(s.Length()));
  }
  return fields;
}

struct SyncCall {
  std::int32_t code = 0;
  bool replaced = false;  // the caller's result variable got a new string
  std::vector<std::u16string> results;  // the result packet's strings
};

// Runs DispatchSync(request). The result variable starts as a marker string;
// DispatchSync must either leave it alone or replace it by a well-formed
// pair packet.
inline SyncCall RunSync(const std::u16string& request) {
  static const std::u16string kMarker = u"untouched";
  platform::SysString text = platform::SysAlloc(
      request.data(), static_cast<std::uint32_t>(request.size()));
  platform::SysString marker = platform::SysAlloc(
      kMarker.data(), static_cast<std::uint32_t>(kMarker.size()));
  platform::SysString result = marker;
  SyncCall call;
  call.code = ::DispatchSync(text, &result);
  platform::SysFree(text);
  call.replaced = result != marker;
  if (call.replaced) {
    FUZZ_CHECK(result != nullptr);
    std::u16string packet(result, platform::SysLength(result));
    platform::SysFree(result);
    call.results = ReadFields(packet, 0);
    // A pair packet, written exactly as the format writes it.
    FUZZ_CHECK(call.results.size() % 2 == 0);
    FUZZ_CHECK(Packet(call.results) == packet);
  } else {
    platform::SysFree(marker);
  }
  return call;
}

// The value delivered for name, or false when there is none.
inline bool ResultFor(const SyncCall& call, const std::u16string& name,
                      std::u16string* value) {
  for (std::size_t i = 0; i + 1 < call.results.size(); i += 2) {
    if (call.results[i] == name) {
      *value = call.results[i + 1];
      return true;
    }
  }
  return false;
}

}  // namespace fuzz
