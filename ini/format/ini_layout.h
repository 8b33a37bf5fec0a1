// The INI text layout as every command applies it: trimming, section
// starts, section headers and names, key and value parts, and the name
// comparison that folds only A-Z. All of it works on views into a line's
// UTF-16 text, so the line loop makes no string per line.
#pragma once
#include <cstdint>

#include "foundation/plugin_string.h"

namespace pellorin {

// A view of UTF-16 units; the text lives elsewhere.
struct UnitSpan {
  const Unit* data = nullptr;
  std::int32_t size = 0;

  bool IsEmpty() const { return size == 0; }
  Unit operator[](std::int32_t i) const { return data[i]; }
  UnitSpan Sub(std::int32_t start, std::int32_t count) const {
    return UnitSpan{data + start, count};
  }
};

inline UnitSpan SpanOf(const PluginString& s) {
  return UnitSpan{s.Text(), s.Length()};
}

// IsWhiteSpace for an ASCII byte, whose unit is the byte: lets the line
// loop trim plain lines without converting them.
inline bool IsBlankByte(unsigned char b) {
  return b == ' ' || (b >= 0x09 && b <= 0x0D);
}

inline UnitSpan TrimRight(UnitSpan s) {
  while (s.size > 0 && IsWhiteSpace(s.data[s.size - 1])) --s.size;
  return s;
}

inline UnitSpan TrimLeft(UnitSpan s) {
  while (s.size > 0 && IsWhiteSpace(s.data[0])) {
    ++s.data;
    --s.size;
  }
  return s;
}

inline UnitSpan Trim(UnitSpan s) { return TrimLeft(TrimRight(s)); }

// Index of the first u at or after start, or -1.
inline std::int32_t FindUnit(UnitSpan s, Unit u, std::int32_t start = 0) {
  for (std::int32_t i = start; i < s.size; ++i) {
    if (s.data[i] == u) return i;
  }
  return -1;
}

// A line whose first character is "[": it ends the section before it.
inline bool IsSectionStart(UnitSpan line) {
  return line.size > 0 && line.data[0] == u'[';
}

// Index of the first "]" after the "[" of a section start, or -1 when the
// line is no section header.
inline std::int32_t HeaderClose(UnitSpan line) {
  return IsSectionStart(line) ? FindUnit(line, u']', 1) : -1;
}

// The trimmed text between "[" and the first "]"; false when the line is no
// section header.
inline bool SectionName(UnitSpan line, UnitSpan* name) {
  std::int32_t close = HeaderClose(line);
  if (close < 0) return false;
  *name = Trim(line.Sub(1, close - 1));
  return true;
}

// The text before the first "=", trimmed at its end; empty without "=".
inline UnitSpan KeyPart(UnitSpan line) {
  std::int32_t eq = FindUnit(line, u'=');
  if (eq < 0) return UnitSpan{line.data, 0};
  return TrimRight(line.Sub(0, eq));
}

// The text after the first "=", trimmed at its start; the whole line
// without "=".
inline UnitSpan ValuePart(UnitSpan line) {
  std::int32_t eq = FindUnit(line, u'=');
  if (eq < 0) return line;
  return TrimLeft(line.Sub(eq + 1, line.size - eq - 1));
}

inline Unit FoldAsciiLetter(Unit u) {
  return (u >= u'A' && u <= u'Z') ? static_cast<Unit>(u + (u'a' - u'A')) : u;
}

// Equal as CompareNoCase sees it: only A-Z fold to a-z.
inline bool NamesEqual(UnitSpan a, UnitSpan b) {
  if (a.size != b.size) return false;
  for (std::int32_t i = 0; i < a.size; ++i) {
    if (a.data[i] != b.data[i] &&
        FoldAsciiLetter(a.data[i]) != FoldAsciiLetter(b.data[i])) {
      return false;
    }
  }
  return true;
}

// True when the line is a section header whose name equals section.
inline bool IsHeaderOf(UnitSpan line, UnitSpan section) {
  UnitSpan name;
  return SectionName(line, &name) && NamesEqual(name, section);
}

// The same rules on a line's bytes, where every byte is ASCII and so each
// unit is its byte: the reader and the rewrite use them without decoding.

// Trim on bytes.
inline void TrimBytes(const char** begin, const char** end) {
  while (*begin < *end && IsBlankByte(static_cast<unsigned char>(**begin))) {
    ++*begin;
  }
  while (*end > *begin && IsBlankByte(static_cast<unsigned char>((*end)[-1]))) {
    --*end;
  }
}

// NamesEqual on bytes.
inline bool NamesEqualBytes(const char* begin, const char* end, UnitSpan name) {
  if (end - begin != name.size) return false;
  for (std::int32_t i = 0; i < name.size; ++i) {
    const Unit u = static_cast<unsigned char>(begin[i]);
    if (u != name[i] && FoldAsciiLetter(u) != FoldAsciiLetter(name[i])) {
      return false;
    }
  }
  return true;
}

// NamesEqual(KeyPart(line), key) for a trimmed line.
inline bool KeyPartEqualsBytes(const char* begin, const char* end,
                               UnitSpan key) {
  const char* key_end = begin;
  while (key_end < end && *key_end != '=') ++key_end;
  if (key_end == end) return key.size == 0;
  while (key_end > begin &&
         IsBlankByte(static_cast<unsigned char>(key_end[-1]))) {
    --key_end;
  }
  return NamesEqualBytes(begin, key_end, key);
}

// IsHeaderOf(line, section) for a trimmed line.
inline bool IsHeaderOfBytes(const char* begin, const char* end,
                            UnitSpan section) {
  if (begin == end || *begin != '[') return false;
  const char* close = begin + 1;
  while (close < end && *close != ']') ++close;
  if (close == end) return false;
  const char* name = begin + 1;
  TrimBytes(&name, &close);
  return NamesEqualBytes(name, close, section);
}

}  // namespace pellorin
