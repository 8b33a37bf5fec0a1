/*
 * Formats a trace message for the console by checking the marker, then decoding the packet after
 * it as name/value pairs. Text values are appended and Color adds a note, so Text "saved" with
 * Color "red" gives "trace: saved (colour red)". Other names and an unpaired last field are
 * ignored.
 */
#include "host/trace_line.h"

#include "client/packet.h"
#include "client/utf8.h"
#include "host/window_names.h"

namespace host {

using pellorin_client::DecodePacket;
using pellorin_client::Utf16ToUtf8;

std::string TraceLine(const std::u16string& message) {
  // A message shorter than the marker fails this comparison too and is shown raw.
  if (message.compare(0, kMarkerLength, kTraceMarker) != 0) {
    return "trace: (unexpected message) " + Utf16ToUtf8(message);
  }
  const auto fields = DecodePacket(message, kMarkerLength);
  std::string line = "trace: ";
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    if (fields[i] == u"Text") line += Utf16ToUtf8(fields[i + 1]);
    if (fields[i] == u"Color")
      line += " (colour " + Utf16ToUtf8(fields[i + 1]) + ")";
  }
  return line;
}

}  // namespace host
