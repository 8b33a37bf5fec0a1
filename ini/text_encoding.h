// The encodings an INI file can have: the ANSI code page when the file has
// no byte-order mark, or UTF-8, UTF-16LE or UTF-16BE when it begins with
// one. Decoding and encoding between those and UTF-16 units happen here
// and nowhere else, so that a rewrite gives every character back as it was,
// surrogate pairs included.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "ini/ini_layout.h"

namespace pellorin {

enum class IniEncoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };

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
// the code page with its default character; UTF-8 writes a surrogate pair
// as one four-byte sequence and a lone surrogate as U+FFFD; UTF-16 writes
// every unit as it is.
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
