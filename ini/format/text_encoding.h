// The encodings an INI file can have: UTF-8, UTF-16LE or UTF-16BE when it
// begins with that byte-order mark; without one, the ANSI code page or
// UTF-8, as the file's first byte above 0x7F decides (see ReadingAt).
// Decoding and encoding between those and UTF-16 units happen here and
// nowhere else, so that a rewrite gives every character back as it was,
// surrogate pairs included.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ini/format/ini_layout.h"

namespace pellorin {

// kAnsi and kUtf8Unmarked are the two readings of a file without a mark.
enum class IniEncoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be, kUtf8Unmarked };

inline bool HasMark(IniEncoding encoding) {
  return encoding != IniEncoding::kAnsi &&
         encoding != IniEncoding::kUtf8Unmarked;
}

// How a file without a mark reads. Its first byte above 0x7F decides once
// for the whole file: where a UTF-8 sequence of several bytes begins there,
// the file is UTF-8, and any later byte that begins none reads as the code
// page; otherwise every line is code-page text. Code-page text almost never
// forms such a sequence, so a file in the code page keeps its reading, and
// a file of ASCII reads the same either way (kUndecided).
enum class UnmarkedReading { kUndecided, kCodePage, kUtf8 };

// The offset of the first byte above 0x7F, or count when there is none.
std::size_t FindHighByte(const char* bytes, std::size_t count);

// The offset of the first CR that no LF follows, or count when there is
// none. The line rules end a line only at LF, so such a CR stays inside a
// line, where the system's own INI functions see a line end: a rewrite
// could not give the file back as either reads it. A CR that is the last
// of the bytes counts only when nothing follows them (complete); otherwise
// its LF may be still to come.
std::size_t FindLoneCr(const char* bytes, std::size_t count, bool complete);
// The same for units.
std::size_t FindLoneCr(const Unit* units, std::size_t count);

// The reading that the byte at bytes[0] (above 0x7F) decides, given the
// count bytes from it on. kUndecided when the bytes end inside what may
// still become a UTF-8 sequence and more may follow (!complete).
UnmarkedReading ReadingAt(const char* bytes, std::size_t count, bool complete);

// The reading that the first byte above 0x7F of bytes decides, with nothing
// after them (kUndecided: only ASCII).
inline UnmarkedReading ReadingOf(const char* bytes, std::size_t count) {
  const std::size_t at = FindHighByte(bytes, count);
  return at == count ? UnmarkedReading::kUndecided
                     : ReadingAt(bytes + at, count - at, true);
}

// Appends the units of one line of a UTF-8 file without a mark: UTF-8
// sequences as UTF-8, every other byte above 0x7F as the code page reads it
// on its own. starts gets, for each unit appended, the offset of the first
// byte of its character, so that a piece of the text maps back to the
// line's own bytes.
void DecodeUnmarkedUtf8(const char* bytes, std::size_t count,
                        std::vector<Unit>* units,
                        std::vector<std::uint32_t>* starts);

// True when text written in the code page into a file without a mark reads
// back as it was: each character has a byte of its own there (no default
// or best-fit character), and the bytes do not begin what reads as UTF-8.
bool CodePageKeeps(UnitSpan text);

// True when UTF-8 has a form for every unit: no surrogate outside a pair.
bool Utf8CanHold(UnitSpan text);

// The encoding that the first bytes of a file announce, and the length of
// its mark (0 for kAnsi).
IniEncoding DetectEncoding(const char* bytes, std::size_t count,
                           std::size_t* mark_length);

// The byte-order mark of encoding; empty for kAnsi.
std::string ByteOrderMark(IniEncoding encoding);

// Appends the UTF-16 units of bytes, which hold text in a marked encoding
// without its mark. False when some bytes are no valid text in it (a bad
// UTF-8 sequence, an odd byte at the end of UTF-16): those become U+FFFD,
// so the text could not be written back as it was.
bool DecodeText(const char* bytes, std::size_t count, IniEncoding encoding,
                std::u16string* out);

// Replaces *out by the bytes of text in encoding. kAnsi converts through
// the code page with its default character; UTF-8 (with a mark or without)
// writes a surrogate pair as one four-byte sequence and a lone surrogate as
// U+FFFD; UTF-16 writes every unit as it is.
void EncodeText(UnitSpan text, IniEncoding encoding, std::string* out);

// The bytes of a line end (CR LF) in encoding; a view of static bytes, so
// that writing a line end allocates nothing.
std::string_view LineEnd(IniEncoding encoding);

// The size of one code unit of encoding in bytes: 2 for UTF-16, else 1.
inline std::size_t UnitBytes(IniEncoding encoding) {
  return encoding == IniEncoding::kUtf16Le || encoding == IniEncoding::kUtf16Be
             ? 2
             : 1;
}

}  // namespace pellorin
