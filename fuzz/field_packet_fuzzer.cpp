// ReadFieldPacket over arbitrary units and start positions. Besides the
// sanitizers' checks: the reader stays inside its input, never produces more
// strings than the input can hold, reads every well-formed packet back
// exactly (also embedded in a longer text), and agrees with WriteFieldPacket.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/field_packet.h"
#include "foundation/plugin_string.h"
#include "foundation/string_queue.h"
#include "fuzz/fuzz_support.h"

namespace {

using pellorin::PluginString;
using pellorin::StringQueue;

std::u16string Str(const PluginString& s) {
  return std::u16string(s.Text(), static_cast<std::size_t>(s.Length()));
}

PluginString Plugin(const std::u16string& s) {
  return PluginString(s.data(), static_cast<int>(s.size()));
}

std::vector<std::u16string> Drain(StringQueue& q) {
  std::vector<std::u16string> out;
  while (!q.IsEmpty()) out.push_back(Str(q.PopFront()));
  return out;
}

// Arbitrary text from an arbitrary start: bounded output made of pieces of
// the input.
void ReadArbitrary(fuzz::Input& in) {
  int start = static_cast<std::int16_t>(in.Byte() | (in.Byte() << 8));
  std::u16string text = in.RestAsUnits();
  StringQueue queue;
  queue.PushBack(PluginString("stale"));  // must be discarded
  ReadFieldPacket(Plugin(text), start, queue);
  const std::int64_t room =
      start < 0 ? 0 : static_cast<std::int64_t>(text.size()) - start;
  FUZZ_CHECK(queue.Count() <= (room > 0 ? room / 10 : 0));
  std::int64_t total = 0;
  for (const std::u16string& s : Drain(queue)) {
    total += static_cast<std::int64_t>(s.size());
    if (!s.empty()) {
      FUZZ_CHECK(text.find(s, static_cast<std::size_t>(start)) !=
                 std::u16string::npos);
    }
  }
  FUZZ_CHECK(total <= (room > 0 ? room : 0));
}

// A well-formed packet of arbitrary strings, behind an arbitrary prefix and
// followed by arbitrary text, reads back exactly.
void ReadWellFormed(fuzz::Input& in) {
  std::size_t n = in.Byte() % 8;
  std::vector<std::u16string> fields;
  for (std::size_t i = 0; i < n; ++i) fields.push_back(in.Units(64));
  std::u16string prefix = in.Units(16);
  std::u16string suffix = in.RestAsUnits();
  std::u16string text = prefix + fuzz::Packet(fields) + suffix;
  StringQueue queue;
  ReadFieldPacket(Plugin(text), static_cast<std::int32_t>(prefix.size()),
                  queue);
  FUZZ_CHECK(Drain(queue) == fields);

  if (!fields.empty() && fields.size() <= 4) {
    std::vector<PluginString> rest;
    for (std::size_t i = 1; i < fields.size(); ++i)
      rest.push_back(Plugin(fields[i]));
    PluginString written;
    switch (rest.size()) {
      case 0:
        written = WriteFieldPacket(Plugin(fields[0]));
        break;
      case 1:
        written = WriteFieldPacket(Plugin(fields[0]), {rest[0]});
        break;
      case 2:
        written = WriteFieldPacket(Plugin(fields[0]), {rest[0], rest[1]});
        break;
      default:
        written =
            WriteFieldPacket(Plugin(fields[0]), {rest[0], rest[1], rest[2]});
    }
    FUZZ_CHECK(Str(written) == fuzz::Packet(fields));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  fuzz::Input in(data, size);
  if (in.Byte() & 1) {
    ReadWellFormed(in);
  } else {
    ReadArbitrary(in);
  }
  return 0;
}
