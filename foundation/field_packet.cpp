#include "foundation/field_packet.h"

#include <cstdint>
#include <cstring>

#include "platform/code_page.h"

namespace pellorin {

namespace {

constexpr std::int64_t kFieldWidth = 10;

// Writes v as "%010d" does for the values a packet holds (0 to 2^31 - 1).
void PutField(Unit* out, std::int32_t v) {
  for (int i = kFieldWidth - 1; i >= 0; --i) {
    out[i] = static_cast<Unit>(u'0' + v % 10);
    v /= 10;
  }
}

// atol on the ANSI bytes: leading white space, one optional sign, digits up
// to the first non-digit. Ten digits can exceed the 32-bit range; such a
// value is clamped.
std::int32_t ParseLong(const char* s, int n) {
  int i = 0;
  auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < n && is_space(s[i])) ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  std::int64_t v = 0;
  for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > INT32_MAX) v = std::int64_t{INT32_MAX} + 1;  // stays bounded
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// The number in the (up to) ten units at p: converted to the ANSI code page
// and read as atol reads it. Nothing is read at or past the end.
std::int32_t ReadNumber(const PluginString& text, std::int64_t p) {
  std::int64_t length = text.Length();
  if (p < 0 || p >= length) return 0;
  int n = static_cast<int>(length - p < kFieldWidth ? length - p : kFieldWidth);
  const Unit* units = text.Text() + p;
  int size = platform::WideToAnsi(units, n, nullptr, 0);
  if (size <= 0) return 0;
  char bytes[64];  // a unit converts to at most a few bytes
  if (size > static_cast<int>(sizeof bytes)) size = sizeof bytes;
  int written = platform::WideToAnsi(units, n, bytes, size);
  return ParseLong(bytes, written);
}

}  // namespace

PluginString WriteFieldPacket(const PluginString& first,
                              std::initializer_list<PluginString> rest) {
  // The whole packet is sized first and filled once; the text is exactly
  // that of appending count, lengths and strings in turn.
  std::int64_t total = kFieldWidth + kFieldWidth + first.Length();
  for (const PluginString& s : rest) total += kFieldWidth + s.Length();
  PluginString packet;
  packet.Reserve(static_cast<std::int32_t>(total));
  Unit* out = packet.Buffer();
  PutField(out, static_cast<std::int32_t>(1 + rest.size()));
  out += kFieldWidth;
  auto put = [&out](const PluginString& s) {
    PutField(out, s.Length());
    out += kFieldWidth;
    std::memcpy(out, s.Text(),
                sizeof(Unit) * static_cast<std::size_t>(s.Length()));
    out += s.Length();
  };
  put(first);
  for (const PluginString& s : rest) put(s);
  return packet;
}

void AppendPacketString(PluginString& packet, const PluginString& text) {
  Unit length[kFieldWidth];
  PutField(length, text.Length());
  packet.Append(length, kFieldWidth);
  packet.Append(text);
}

// Reading stops early in two cases that no writer of this format produces:
// - a negative length: the element's text is all that remains after its
//   length field, and it is the last element;
// - a count larger than the strings present: strings are produced while
//   their length field begins at or before the end of the input. The one
//   whose field begins exactly at the end is still produced (empty), so a
//   count one too large yields a trailing empty string; a field that would
//   begin past the end ends the list. Every element thus takes at least ten
//   units, and no input yields more than (length - start) / 10 strings.
void ReadFieldPacket(const PluginString& text, std::int32_t start,
                     StringQueue& target) {
  target.Clear();
  if (start < 0) return;
  const std::int64_t length = text.Length();
  std::int64_t p = start;
  std::int32_t count = ReadNumber(text, p);
  std::int64_t n = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    p += kFieldWidth + n;
    if (p > length) return;
    n = ReadNumber(text, p);
    std::int64_t from = p + kFieldWidth;
    std::int64_t available = from < length ? length - from : 0;
    bool last = n < 0;
    std::int64_t take = (last || n > available) ? available : n;
    if (take > 0) {
      target.PushBack(PluginString(text.Text() + from, static_cast<int>(take)));
    } else {
      target.PushBack(PluginString());
    }
    if (last) return;
  }
}

}  // namespace pellorin
