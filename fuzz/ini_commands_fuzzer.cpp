// The six INI commands over arbitrary file bytes and arbitrary parameters,
// in a private temporary folder, through DispatchSync. Besides the
// sanitizers' checks, every run checks what the commands promise about the
// user's file (a violation aborts):
// - the return code is the one the situation calls for (setVal of text that
//   could not be read back, a NUL unit included, returns 4; a rewrite of a
//   file holding a NUL byte, anything after a Ctrl-Z, or a CR that no LF
//   follows returns 3; a path holding a NUL unit gives 2 to the readers
//   and 3 to the writers; deleteKey and deleteSection of a name holding a
//   NUL unit return 0 and leave the file alone);
// - parameters are never cut at a NUL unit: getVal and enumKeys of a name
//   holding one answer the default;
// - reading commands, and a rewrite that returns 3 or 4, leave the file's
//   bytes as they were;
// - no rewrite leaves a line with leading or trailing white space or an
//   empty line at the end (the lines that setVal writes from the caller's
//   parameters excepted: a value keeps its blanks), and every line ends in
//   CR LF;
// - a file keeps its mark; a file without one changes its encoding only
//   when setVal writes text the code page cannot keep into a file that is
//   not UTF-8 (it becomes UTF-16LE), and its reading (code page or UTF-8,
//   as its first byte above 0x7F decides) never changes otherwise;
// - every line that was not the target of the command survives the rewrite,
//   trimmed and in order, as text (for files without a mark, and files
//   converted from it; a file with a mark is checked by the properties
//   below only), and with every byte as it was in a file without a mark
//   that stays so;
// - setVal that returns 0, followed by getVal of the same section and key,
//   gives the value back (trimmed, as getVal reads it); setVal again with
//   the same parameters changes nothing;
// - after deleteSection, enumSections no longer lists that section, and
//   deleteSection again changes nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/plugin_string.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/host_calls.h"
#include "ini/commands/commands.h"
#include "library/module.h"
#include "pellorin.h"
#include "platform/code_page.h"

namespace {

using U16 = std::u16string;

enum Command {
  kGetVal,
  kSetVal,
  kDeleteKey,
  kDeleteSection,
  kEnumSections,
  kEnumKeys
};
const char16_t* const kNames[] = {u"getVal",       u"setVal",
                                  u"deleteKey",    u"deleteSection",
                                  u"enumSections", u"enumKeys"};

// Units that the lists cannot be split at when a file holds them (the code
// page has no private-use characters, but UTF-8 and UTF-16 do).
constexpr char16_t kDelimiter = u'\uE000';
constexpr char16_t kDefault = u'\uE001';

bool Space(char16_t u) { return pellorin::IsWhiteSpace(u); }

U16 Trim(const U16& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && Space(s[b])) ++b;
  while (e > b && Space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

char16_t Fold(char16_t u) { return u >= u'A' && u <= u'Z' ? u + 32 : u; }

bool SameName(const U16& a, const U16& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool IsSectionStart(const U16& line) {
  return !line.empty() && line[0] == u'[';
}

bool HeaderNamed(const U16& line, const U16& section) {
  if (!IsSectionStart(line)) return false;
  std::size_t close = line.find(u']', 1);
  return close != U16::npos &&
         SameName(Trim(line.substr(1, close - 1)), section);
}

U16 KeyPart(const U16& line) {
  std::size_t eq = line.find(u'=');
  if (eq == U16::npos) return U16();
  U16 key = line.substr(0, eq);
  while (!key.empty() && Space(key.back())) key.pop_back();
  return key;
}

U16 Decode(const std::string& bytes) {
  if (bytes.empty()) return U16();
  int n = static_cast<int>(bytes.size());
  U16 out(static_cast<std::size_t>(
              platform::AnsiToWide(bytes.data(), n, nullptr, 0)),
          u'\0');
  platform::AnsiToWide(bytes.data(), n, &out[0], static_cast<int>(out.size()));
  return out;
}

std::string Encode(const U16& text) {
  if (text.empty()) return std::string();
  int n = static_cast<int>(text.size());
  std::string out(static_cast<std::size_t>(
                      platform::WideToAnsi(text.data(), n, nullptr, 0)),
                  '\0');
  platform::WideToAnsi(text.data(), n, &out[0], static_cast<int>(out.size()));
  return out;
}

// The bytes the commands read: everything before a Ctrl-Z.
std::string Readable(const std::string& file) {
  return file.substr(0, file.find('\x1a'));
}

// The strict UTF-8 sequence of several bytes at s[i]: its code point and
// length; false where none begins (an ASCII byte begins none either).
bool Utf8At(const std::string& s, std::size_t i, char32_t* code,
            std::size_t* length) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  const int extra = (c >> 5) == 6    ? 1
                    : (c >> 4) == 14 ? 2
                    : (c >> 3) == 30 ? 3
                                     : 0;
  if (extra == 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
    return false;
  }
  char32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = static_cast<unsigned char>(s[i + k]);
    if ((next >> 6) != 2) return false;
    cp = cp << 6 | (next & 0x3F);
  }
  const char32_t lowest[] = {0, 0x80, 0x800, 0x10000};
  if (cp < lowest[extra] || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) {
    return false;
  }
  *code = cp;
  *length = static_cast<std::size_t>(extra) + 1;
  return true;
}

// How the text of a file without a mark reads: its first byte above 0x7F
// decides once for the whole file.
enum class Reading { kAscii, kCodePage, kUtf8 };

Reading ReadingOf(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) continue;
    char32_t code;
    std::size_t length;
    return Utf8At(bytes, i, &code, &length) ? Reading::kUtf8
                                            : Reading::kCodePage;
  }
  return Reading::kAscii;
}

// One line of a file without a mark, decoded as reading says, with the
// offset of the first byte of each unit's character.
U16 DecodeLine(const std::string& bytes, Reading reading,
               std::vector<std::size_t>* starts) {
  U16 units;
  starts->clear();
  if (reading != Reading::kUtf8) {
    units = Decode(bytes);  // one unit per byte in Windows-1252
    for (std::size_t i = 0; i < units.size(); ++i) starts->push_back(i);
    return units;
  }
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t code;
    std::size_t length;
    if (static_cast<unsigned char>(bytes[i]) >= 0x80 &&
        Utf8At(bytes, i, &code, &length)) {
      if (code >= 0x10000) {
        units.push_back(
            static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
        units.push_back(
            static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        starts->push_back(i);
      } else {
        units.push_back(static_cast<char16_t>(code));
      }
      starts->push_back(i);
      i += length;
    } else {
      // A byte that begins no UTF-8 sequence reads as the code page.
      units += Decode(bytes.substr(i, 1));
      starts->push_back(i);
      ++i;
    }
  }
  return units;
}

// A trimmed line as the commands see it, and the bytes it came from (files
// without a mark only).
struct Line {
  U16 text;
  std::string bytes;
};

Line TrimmedLine(const std::string& raw, Reading reading) {
  std::vector<std::size_t> starts;
  const U16 units = DecodeLine(raw, reading, &starts);
  std::size_t b = 0, e = units.size();
  while (b < e && Space(units[b])) ++b;
  while (e > b && Space(units[e - 1])) --e;
  const std::size_t from = b < units.size() ? starts[b] : raw.size();
  const std::size_t to = e < units.size() ? starts[e] : raw.size();
  return Line{units.substr(b, e - b), raw.substr(from, to - from)};
}

// A file that begins with a byte-order mark holds UTF-8 or UTF-16 text; any
// other file is in the code page.
enum class Mark { kNone, kUtf8, kUtf16Le, kUtf16Be };

Mark MarkOf(const std::string& file) {
  if (file.compare(0, 3, "\xEF\xBB\xBF") == 0) return Mark::kUtf8;
  if (file.compare(0, 2, "\xFF\xFE") == 0) return Mark::kUtf16Le;
  if (file.compare(0, 2, "\xFE\xFF") == 0) return Mark::kUtf16Be;
  return Mark::kNone;
}

// Whether some line of an unmarked file, trimmed, begins with the bytes of a
// mark: a rewrite could bring them to the front, and then refuses with 3
// rather than write a file that would read back in another encoding.
bool MarkCouldSurface(const std::string& file) {
  std::size_t start = 0;
  while (start <= file.size()) {
    std::size_t end = file.find('\n', start);
    if (end == std::string::npos) end = file.size();
    std::size_t i = start;
    while (i < end &&
           (file[i] == ' ' || (file[i] >= '\t' && file[i] <= '\r'))) {
      ++i;
    }
    if (MarkOf(file.substr(i, std::min<std::size_t>(3, end - i))) !=
        Mark::kNone) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// The text of a marked file; bytes that are no text become U+FFFD.
U16 DecodeMarked(const std::string& file, Mark mark) {
  U16 out;
  if (mark == Mark::kUtf16Le || mark == Mark::kUtf16Be) {
    for (std::size_t i = 2; i + 1 < file.size(); i += 2) {
      unsigned char a = file[i], b = file[i + 1];
      out.push_back(mark == Mark::kUtf16Le ? (a | b << 8) : (a << 8 | b));
    }
    if (file.size() % 2 != 0) out.push_back(u'\uFFFD');
    return out;
  }
  for (std::size_t i = 3; i < file.size();) {
    unsigned char c = file[i];
    int extra = c < 0x80         ? 0
                : (c >> 5) == 6  ? 1
                : (c >> 4) == 14 ? 2
                : (c >> 3) == 30 ? 3
                                 : -1;
    std::uint32_t cp = extra == 0   ? c
                       : extra == 1 ? c & 0x1F
                       : extra == 2 ? c & 0x0F
                                    : c & 0x07;
    bool ok = extra >= 0;
    for (int k = 1; ok && k <= extra; ++k) {
      if (i + k >= file.size() ||
          (static_cast<unsigned char>(file[i + k]) >> 6) != 2) {
        ok = false;
      } else {
        cp = cp << 6 | (static_cast<unsigned char>(file[i + k]) & 0x3F);
      }
    }
    if (!ok) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    i += 1 + extra;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Splits text at LF; a CR right before the LF is not part of the line.
std::vector<U16> SplitLines(const U16& text) {
  std::vector<U16> lines;
  std::size_t from = 0;
  for (;;) {
    std::size_t lf = text.find(u'\n', from);
    U16 line = text.substr(from, lf == U16::npos ? U16::npos : lf - from);
    if (lf != U16::npos && !line.empty() && line.back() == u'\r')
      line.pop_back();
    lines.push_back(line);
    if (lf == U16::npos) return lines;
    from = lf + 1;
  }
}

// The trimmed lines of a file as the commands read them: a line ends at LF,
// a CR right before the LF is not part of it, a final line end yields one
// more (empty) line, and an empty file is one empty line.
std::vector<Line> ModelLines(const std::string& file) {
  std::vector<Line> lines;
  const Mark mark = MarkOf(file);
  if (mark != Mark::kNone) {
    for (const U16& line : SplitLines(DecodeMarked(file, mark)))
      lines.push_back(Line{Trim(line), std::string()});
    return lines;
  }
  // Without a mark, each line is decoded whole as the file reads.
  const std::string bytes = Readable(file);
  const Reading reading = ReadingOf(bytes);
  std::size_t from = 0;
  for (;;) {
    std::size_t lf = bytes.find('\n', from);
    std::string line = bytes.substr(
        from, lf == std::string::npos ? std::string::npos : lf - from);
    if (lf != std::string::npos && !line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(TrimmedLine(line, reading));
    if (lf == std::string::npos) break;
    from = lf + 1;
  }
  return lines;
}

// The lines of a file that a rewrite wrote, in its encoding: every one ends
// in CR LF. A line of a file without a mark keeps its bytes.
std::vector<Line> WrittenLines(const std::string& file) {
  std::vector<Line> lines;
  const Mark mark = MarkOf(file);
  if (mark == Mark::kNone) {
    const Reading reading = ReadingOf(file);
    std::vector<std::size_t> starts;
    std::size_t from = 0;
    while (from < file.size()) {
      std::size_t end = file.find("\r\n", from);
      FUZZ_CHECK(end != std::string::npos);  // the last line ends in CR LF too
      const std::string raw = file.substr(from, end - from);
      lines.push_back(Line{DecodeLine(raw, reading, &starts), raw});
      from = end + 2;
    }
    return lines;
  }
  const U16 text = DecodeMarked(file, mark);
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find(u"\r\n", from);
    FUZZ_CHECK(end != U16::npos);
    lines.push_back(Line{text.substr(from, end - from), std::string()});
    from = end + 2;
  }
  return lines;
}

// FUZZ_ALLOW_TRAILING_BLANK=1 looks past an empty last line (and so past a
// second deleteSection that then drops it), to fuzz on while a known
// violation of that is being fixed.
bool AllowTrailingBlank() {
  static const bool allow = std::getenv("FUZZ_ALLOW_TRAILING_BLANK") != nullptr;
  return allow;
}

bool Holds(const U16& s, char16_t u) { return s.find(u) != U16::npos; }

// The parameters of setVal that no line could give back: a line break
// splits a line, a Ctrl-Z ends the input, a NUL has no place in a line,
// "]" ends the section name, "=" the key, and a key line that begins with
// "[" is a section start.
bool CannotComeBack(const U16& section, const U16& key, const U16& value) {
  for (const U16* s : {&section, &key, &value}) {
    if (Holds(*s, u'\r') || Holds(*s, u'\n') || Holds(*s, u'\x1a') ||
        Holds(*s, u'\0')) {
      return true;
    }
  }
  return Holds(section, u']') || Holds(key, u'=') ||
         (!key.empty() && key[0] == u'[');
}

bool HasLoneSurrogate(const U16& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool high = s[i] >= 0xD800 && s[i] < 0xDC00;
    const bool low = s[i] >= 0xDC00 && s[i] < 0xE000;
    if (high && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      ++i;
    } else if (high || low) {
      return true;
    }
  }
  return false;
}

// True when text written in the code page into a file without a mark reads
// back as it was: each unit has its own byte, and the bytes do not read as
// UTF-8.
bool CodePageKeeps(const U16& text) {
  const std::string bytes = Encode(text);
  return Decode(bytes) == text && ReadingOf(bytes) != Reading::kUtf8;
}

struct Params {
  U16 section, key, value, delimiter, default_value;
  bool has_section, has_key, has_value, has_delimiter, has_default;
};

fuzz::SyncCall Run(Command c, const std::string& path, const Params& p) {
  std::vector<U16> fields{u"rc", u"path", fuzz::FromAscii(path)};
  auto add = [&fields](bool given, const char16_t* name, const U16& value) {
    if (!given) return;
    fields.push_back(name);
    fields.push_back(value);
  };
  add(p.has_section, u"section", p.section);
  add(p.has_key, u"key", p.key);
  add(p.has_value, u"value", p.value);
  add(p.has_delimiter, u"delimiter", p.delimiter);
  add(p.has_default, u"defaultValue", p.default_value);
  if (c == kGetVal || c == kEnumSections || c == kEnumKeys) {
    fields.push_back(u"result");
    fields.push_back(u"val");
  }
  return fuzz::RunSync(U16(u"ini.") + kNames[c] + u"," + fuzz::Packet(fields));
}

// The original's lines that a rewrite must keep, in order.
std::vector<Line> MustSurvive(Command c, const std::vector<Line>& lines,
                              const Params& p) {
  const U16 section = Trim(p.has_section ? p.section : U16());
  const U16 key = Trim(p.has_key ? p.key : U16());
  std::vector<Line> keep;
  bool deleting = false;
  for (const Line& line : lines) {
    switch (c) {
      case kSetVal:  // any line of the key may be the one replaced
      case kDeleteKey:
        if (SameName(KeyPart(line.text), key)) continue;
        if (c == kDeleteKey && line.text.empty()) continue;  // by design
        break;
      case kDeleteSection:
        if (deleting && IsSectionStart(line.text)) deleting = false;
        if (HeaderNamed(line.text, section)) deleting = true;
        if (deleting) continue;
        break;
      default:
        break;
    }
    keep.push_back(line);
  }
  while (!keep.empty() && keep.back().text.empty())
    keep.pop_back();  // end blanks go
  return keep;
}

// Whether the lines of part appear in whole in order, compared by text or
// (by_bytes) by their bytes.
bool IsSubsequence(const std::vector<Line>& part,
                   const std::vector<Line>& whole, bool by_bytes) {
  std::size_t i = 0;
  for (const Line& line : whole) {
    if (i < part.size() &&
        (by_bytes ? line.bytes == part[i].bytes : line.text == part[i].text)) {
      ++i;
    }
  }
  return i == part.size();
}

// The section and key as setVal uses them, trimmed, and its two lines.
U16 SectionOf(const Params& p) {
  return Trim(p.has_section ? p.section : U16());
}
U16 KeyOf(const Params& p) { return Trim(p.has_key ? p.key : U16()); }
U16 HeaderText(const Params& p) { return u"[" + SectionOf(p) + u"]"; }
U16 KeyText(const Params& p) {
  return KeyOf(p) + u"=" + (p.has_value ? p.value : U16());
}

// The code setVal gives for parameters that no line can give back, in a
// file that reads as reading (marked: its mark), or 0.
std::int32_t RefusalOf(const Params& p, bool exists, Mark mark,
                       Reading reading) {
  if (CannotComeBack(SectionOf(p), KeyOf(p), p.has_value ? p.value : U16())) {
    return 4;
  }
  const bool utf8 =
      exists && (mark == Mark::kUtf8 ||
                 (mark == Mark::kNone && reading == Reading::kUtf8));
  if (utf8 &&
      (HasLoneSurrogate(HeaderText(p)) || HasLoneSurrogate(KeyText(p)))) {
    return 4;  // UTF-8 has no form for it
  }
  return 0;
}

// Whether removing or trimming a line could hand the decision over the
// reading of a file without a mark to a byte that decides otherwise: its
// lines' first bytes above 0x7F (before and after trimming) do not all
// decide the same.
bool ReadingCouldChange(const std::string& readable) {
  bool code_page = false;
  bool utf8 = false;
  const Reading reading = ReadingOf(readable);
  std::size_t from = 0;
  for (;;) {
    std::size_t lf = readable.find('\n', from);
    const std::string raw = readable.substr(
        from, lf == std::string::npos ? std::string::npos : lf - from);
    for (const std::string& bytes : {raw, TrimmedLine(raw, reading).bytes}) {
      const Reading r = ReadingOf(bytes);
      code_page |= r == Reading::kCodePage;
      utf8 |= r == Reading::kUtf8;
    }
    if (lf == std::string::npos) break;
    from = lf + 1;
  }
  return code_page && utf8;
}

void CheckRewrite(Command c, const std::string& before,
                  const std::string& after, const Params& p) {
  const std::vector<Line> written = WrittenLines(after);
  auto is_exempt = [&](const U16& line) {
    return c == kSetVal && (line == HeaderText(p) || line == KeyText(p));
  };
  for (const Line& line : written) {
    if (is_exempt(line.text)) continue;
    FUZZ_CHECK(line.text == Trim(line.text));
    if (c == kDeleteKey) FUZZ_CHECK(!line.text.empty());
  }
  if (!written.empty() && !AllowTrailingBlank()) {
    FUZZ_CHECK(!written.back().text.empty() || is_exempt(written.back().text));
  }
  const std::vector<Line> keep = MustSurvive(c, ModelLines(before), p);
  FUZZ_CHECK(IsSubsequence(keep, written, false));
  // A file without a mark that keeps it keeps every byte of those lines.
  if (MarkOf(after) == Mark::kNone) {
    FUZZ_CHECK(IsSubsequence(keep, written, true));
  }
}

std::vector<U16> Split(const U16& list) {
  std::vector<U16> out;
  std::size_t from = 0;
  for (;;) {
    std::size_t d = list.find(kDelimiter, from);
    out.push_back(list.substr(from, d == U16::npos ? U16::npos : d - from));
    if (d == U16::npos) return out;
    from = d + 1;
  }
}

// True when the bytes hold a CR that no LF follows: the line rules keep it
// inside its line, where the system's INI functions end the line.
bool HasLoneCr(const std::string& readable) {
  for (std::size_t i = 0; i < readable.size(); ++i) {
    if (readable[i] == '\r' &&
        (i + 1 == readable.size() || readable[i + 1] != '\n')) {
      return true;
    }
  }
  return false;
}

// Parameters: arbitrary UTF-16 units, or bytes of the code page, which far
// more often meet what the file holds.
U16 Param(fuzz::Input& in, bool narrow, std::size_t max) {
  if (!narrow) return in.Units(max);
  std::string bytes = in.Bytes(max);
  return Decode(bytes);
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
  const std::string path = folder + "/t.ini";
  const std::string dir = folder;
  fuzz::Input in(data, size);
  const Command c = static_cast<Command>(in.Byte() % 6);
  const std::uint8_t flags = in.Byte();
  const bool exists = (flags & 1) != 0;
  const bool narrow = (flags & 2) != 0;
  Params p;
  p.has_section = (flags & 4) == 0;
  p.has_key = (flags & 8) == 0;
  p.has_value = (flags & 16) == 0;
  p.has_delimiter = (flags & 32) != 0;
  p.has_default = (flags & 64) != 0;
  const std::string before = exists ? in.Bytes(4096) : std::string();
  p.section = Param(in, narrow, 40);
  p.key = Param(in, narrow, 40);
  p.value = Param(in, narrow, 80);
  p.delimiter = in.Units(4);
  p.default_value = in.Units(8);
  // Now and then the path goes on after a NUL unit: it then names no file.
  const bool nul_in_path = (flags & 128) != 0;
  if (exists) fuzz::WriteFile(path, before);

  const fuzz::SyncCall call =
      Run(c, nul_in_path ? path + std::string(1, '\0') + "x" : path, p);
  std::string after;
  const bool exists_after = fuzz::ReadFile(path, &after);
  const bool rewrites = c == kSetVal || c == kDeleteKey || c == kDeleteSection;
  const bool has_nul = Readable(before).find('\0') != std::string::npos;
  // Bytes after a Ctrl-Z are never read, so a rewrite would lose them.
  const bool after_ctrl_z = Readable(before).size() + 1 < before.size();
  // A marked file (UTF-8 or UTF-16) is rewritten only when all of it is
  // text that can be given back; the model does not judge that.
  const Mark mark = exists ? MarkOf(before) : Mark::kNone;
  const bool marked = mark != Mark::kNone;
  const Reading reading = ReadingOf(Readable(before));
  const bool lone_cr = HasLoneCr(Readable(before));
  // A section or key that holds a NUL unit is no name in any file (the
  // commands that take a key: getVal, setVal, deleteKey).
  const bool takes_key = c == kGetVal || c == kSetVal || c == kDeleteKey;
  const bool names_nul = (p.has_section && Holds(p.section, u'\0')) ||
                         (takes_key && p.has_key && Holds(p.key, u'\0'));

  // The return code the situation calls for.
  std::int32_t expected = 0;
  if (!exists && (c == kGetVal || c == kEnumSections || c == kEnumKeys))
    expected = 2;
  if (exists && rewrites && !marked && (has_nul || after_ctrl_z || lone_cr)) {
    expected = 3;  // the file cannot be written back as it was
  }
  if (marked && rewrites && call.code == 3) expected = 3;
  if (!marked && rewrites && call.code == 3 &&
      (MarkCouldSurface(Readable(before)) ||
       ReadingCouldChange(Readable(before)))) {
    expected = 3;
  }
  if (c == kSetVal && RefusalOf(p, exists, mark, reading) != 0) expected = 4;
  if ((c == kDeleteKey || c == kDeleteSection) && names_nul) expected = 0;
  // deleteKey refuses a key that begins with "[": that line starts a
  // section, and deleting it would join two sections.
  if (c == kDeleteKey && !KeyOf(p).empty() && KeyOf(p)[0] == u'[') {
    expected = 3;
  }
  if (nul_in_path) expected = rewrites ? 3 : 2;
  if (call.code != expected) {
    std::fprintf(stderr, "%s returned %d, expected %d\n",
                 fuzz::ToAscii(kNames[c]).c_str(), call.code, expected);
  }
  FUZZ_CHECK(call.code == expected);

  // Nothing but the file itself is ever left in the folder.
  FUZZ_CHECK(fuzz::CountEntries(dir) == (exists_after ? 1u : 0u));
  // No line holds a NUL: the default answers.
  if (exists && !nul_in_path && names_nul && (c == kGetVal || c == kEnumKeys)) {
    U16 value;
    FUZZ_CHECK(fuzz::ResultFor(call, u"val", &value));
    FUZZ_CHECK(value == (p.has_default ? p.default_value : U16()));
  }
  // A delete of a name holding a NUL touches nothing (nor does a refused
  // one, below).
  if ((c == kDeleteKey || c == kDeleteSection) && names_nul) {
    FUZZ_CHECK(exists_after == exists && after == before);
    return 0;
  }
  if (!exists) {
    FUZZ_CHECK(exists_after == (c == kSetVal && call.code == 0));
    if (!exists_after) return 0;
  } else {
    FUZZ_CHECK(exists_after);
    if (!rewrites || call.code != 0) {
      FUZZ_CHECK(after == before);
      return 0;
    }
  }

  // The encoding: a mark stays; a file without one, or a new file, becomes
  // UTF-16LE only for text that the code page cannot keep, and only when
  // it does not read as UTF-8; otherwise its reading stays.
  if (marked) {
    FUZZ_CHECK(MarkOf(after) == mark);
  } else {
    const bool needs_utf16 =
        c == kSetVal && reading != Reading::kUtf8 &&
        !(CodePageKeeps(HeaderText(p)) && CodePageKeeps(KeyText(p)));
    FUZZ_CHECK(MarkOf(after) == (needs_utf16 ? Mark::kUtf16Le : Mark::kNone));
    if (!needs_utf16) {
      const Reading now = ReadingOf(after);
      FUZZ_CHECK(now == Reading::kAscii || now == reading ||
                 (reading == Reading::kAscii && now == Reading::kCodePage));
    }
    CheckRewrite(c, before, after, p);
  }

  if (c == kSetVal) {
    Params read = p;
    read.has_default = true;
    read.default_value = U16(1, kDefault);
    fuzz::SyncCall get = Run(kGetVal, path, read);
    U16 value;
    FUZZ_CHECK(get.code == 0 && fuzz::ResultFor(get, u"val", &value));
    FUZZ_CHECK(value == Trim(p.has_value ? p.value : U16()));
    FUZZ_CHECK(Run(kSetVal, path, p).code == 0);
    std::string again;
    FUZZ_CHECK(fuzz::ReadFile(path, &again) && again == after);
  } else if (c == kDeleteSection) {
    const U16 section = Trim(p.has_section ? p.section : U16());
    Params list;
    list.has_section = list.has_key = list.has_value = false;
    list.has_delimiter = list.has_default = true;
    list.delimiter = U16(1, kDelimiter);
    list.default_value = U16(1, kDefault);
    fuzz::SyncCall sections = Run(kEnumSections, path, list);
    U16 names;
    FUZZ_CHECK(sections.code == 0 && fuzz::ResultFor(sections, u"val", &names));
    // A name may hold the delimiter itself (a file that is not code-page
    // text can): then the list cannot be split.
    U16 text;
    for (const Line& line : ModelLines(after)) text += line.text;
    if (names != list.default_value && section.find(kDelimiter) == U16::npos &&
        text.find(kDelimiter) == U16::npos) {
      for (const U16& name : Split(names)) FUZZ_CHECK(!SameName(name, section));
    }
    FUZZ_CHECK(Run(kDeleteSection, path, p).code == 0);
    std::string again;
    FUZZ_CHECK(fuzz::ReadFile(path, &again));
    FUZZ_CHECK(again == after || AllowTrailingBlank());
  }
  return 0;
}
