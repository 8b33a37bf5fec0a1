// setVal: sets a key in every section of the given name, adding the key,
// the section or the file where needed. The file is rewritten whole, safely
// (see SafeRewrite). It writes only lines that getVal reads back as the
// same section, key and value: anything else is refused, and the file is
// left alone.
#include "ini/set_val.h"

#include <cstddef>
#include <initializer_list>
#include <string>

#include "ini/commands.h"
#include "ini/line_classifier.h"
#include "ini/line_store.h"
#include "ini/text_encoding.h"
#include "platform/file.h"

namespace pellorin {
namespace {

std::string Encoded(UnitSpan text, IniEncoding encoding) {
  std::string bytes;
  EncodeText(text, encoding, &bytes);
  return bytes;
}

bool Holds(const PluginString& text, Unit u) {
  return FindUnit(SpanOf(text), u) >= 0;
}

bool IsAscii(const PluginString& text) {
  for (int i = 0; i < text.Length(); ++i) {
    if (text.Text()[i] >= 0x80) return false;
  }
  return true;
}

// True when the line rules give section, key and value back from the
// header line and the key line (both trimmed). A line break would split a
// line, and a Ctrl-Z ends the input where it stands; "]" would end the
// section name early, "=" the key; a key line that begins with "[" is a
// section start, which ends the section.
bool LinesReadBack(const PluginString& section, const PluginString& key,
                   const PluginString& value) {
  for (const PluginString* text : {&section, &key, &value}) {
    if (Holds(*text, u'\r') || Holds(*text, u'\n') || Holds(*text, 0x1A)) {
      return false;
    }
  }
  if (Holds(section, u']') || Holds(key, u'=')) return false;
  return key.IsEmpty() || key.Text()[0] != u'[';
}

// True when the code page keeps both lines of a new or rewritten file
// without a mark.
bool CodePageKeepsBoth(const PluginString& key_text,
                       const PluginString& header_text) {
  return CodePageKeeps(SpanOf(key_text)) && CodePageKeeps(SpanOf(header_text));
}

// The encoding of the rewritten file. A marked file keeps its own. A file
// without a mark keeps its bytes and its reading: new text beyond ASCII
// goes in as UTF-8 into a UTF-8 file and in the code page into any other,
// unless the code page cannot keep it; then the whole file becomes
// UTF-16LE with a mark, the format the system's own INI functions read.
IniEncoding RewriteEncoding(IniStream& in, const PluginString& key_text,
                            const PluginString& header_text) {
  if (HasMark(in.Encoding()) || (IsAscii(key_text) && IsAscii(header_text))) {
    return in.Encoding();
  }
  // The file's reading must be known before the first line is written,
  // and its first byte above 0x7F may come much later: this is the one
  // case in which the stream reads ahead up to that byte.
  const IniEncoding encoding = in.SettleEncoding();
  if (encoding == IniEncoding::kUtf8Unmarked) return encoding;
  return CodePageKeepsBoth(key_text, header_text) ? IniEncoding::kAnsi
                                                  : IniEncoding::kUtf16Le;
}

bool WriteBytes(IniStream& out, const std::string& bytes) {
  return out.WriteLine(bytes.data(), bytes.size());
}

// The decisions of the walk, line by line, for both forms; each depends
// only on the lines before it.
class Walk {
 public:
  Walk(IniStream& out, const std::string& key_line)
      : out_(out), key_line_(key_line) {}

  // Writes one trimmed line, or the key line in its place; false once a
  // write has failed.
  bool Line(std::uint8_t flags, const char* bytes, std::size_t count) {
    const bool section_start = (flags & kLineSectionStart) != 0;
    // A failed write fails every later one, so the last result tells.
    bool ok = true;
    bool replaced = false;
    // A section start is never the key's line, so no header is ever lost.
    if (in_section_ && !key_done_ && !section_start &&
        (flags & kLineKeyMatch) != 0) {
      ok = WriteBytes(out_, key_line_);
      key_done_ = true;
      replaced = true;
    }
    if (section_start && in_section_ && !key_done_) {
      ok = WriteBytes(out_, key_line_);  // the key ends the matching section
      key_done_ = true;
    }
    if (!replaced) ok = out_.WriteReadLine(bytes, count);
    if ((flags & kLineHeaderMatch) != 0) {
      in_section_ = true;
      key_done_ = false;
    }
    return ok;
  }

  // True when a line's key match would matter: inside a matching section
  // whose key line is not written yet.
  bool WantsKey() const { return in_section_ && !key_done_; }

  // After the last line: the section and the key where they are missing.
  void Finish(const std::string& header_line) {
    if (!in_section_) WriteBytes(out_, header_line);
    if (!key_done_) WriteBytes(out_, key_line_);
  }

 private:
  IniStream& out_;
  const std::string& key_line_;
  bool in_section_ = false;
  bool key_done_ = false;
};

}  // namespace

std::int32_t SetValHolding(IniStream& in, SafeRewrite& rewrite,
                           const SetValTexts& texts) {
  LineStore lines;
  bool complete = lines.Load(in, texts.section, &texts.key, texts.to_utf16);
  in.Close();
  if (!complete) return kCantOpenForWriting;  // the file stays as it is
  lines.DropTrailingEmpty();

  // The file keeps its encoding and mark, unless it is converted.
  const IniEncoding encoding =
      texts.to_utf16 ? IniEncoding::kUtf16Le : in.Encoding();
  const std::string key_line = Encoded(texts.key_text, encoding);
  const std::string header_line = Encoded(texts.header_text, encoding);
  auto write_all = [&](IniStream& out) {
    Walk walk(out, key_line);
    for (std::size_t i = 0; i < lines.Count(); ++i) {
      const ClassifiedLine line = lines.Line(i);
      walk.Line(line.flags, line.bytes, line.count);
    }
    walk.Finish(header_line);
  };
  if (!WouldKeepReading(in, encoding, write_all)) return kCantOpenForWriting;
  if (!rewrite.Begin(false, encoding)) return kCantOpenForWriting;
  write_all(rewrite.Out());
  return rewrite.Commit() ? 0 : kCantOpenForWriting;
}

std::int32_t SetValStreaming(IniStream& in, SafeRewrite& rewrite,
                             const SetValTexts& texts) {
  // The file keeps its encoding and mark, unless it is converted
  // (BeginReplacing was given the same).
  const IniEncoding encoding =
      texts.to_utf16 ? IniEncoding::kUtf16Le : in.Encoding();
  const std::string key_line = Encoded(texts.key_text, encoding);
  LineClassifier classifier(texts.section, &texts.key);
  if (texts.to_utf16) classifier.ConvertToUtf16();
  const std::uint8_t empty_flags = classifier.EmptyLineFlags();
  Walk walk(rewrite.Out(), key_line);
  // Empty lines at the end of the file are dropped: they are only counted
  // until a line that is not empty follows them.
  std::size_t held_empty = 0;
  bool writing = true;
  do {
    // Plain lines change nothing in the walk unless it looks for the key:
    // they are copied as they stand, many at a time.
    const char* plain;
    std::size_t plain_count;
    if (!walk.WantsKey() && !texts.to_utf16 &&
        (plain_count = in.TakePlainLines(&plain)) > 0) {
      for (; held_empty > 0 && writing; --held_empty) {
        writing = walk.Line(empty_flags, "", 0);
      }
      if (writing) writing = rewrite.Out().WritePlainLines(plain, plain_count);
      continue;
    }
    IniLine line = in.ReadLineBytes();
    ClassifiedLine read = classifier.Classify(in, line, walk.WantsKey());
    if ((read.flags & kLineEmpty) != 0) {
      ++held_empty;
      continue;
    }
    for (; held_empty > 0 && writing; --held_empty) {
      writing = walk.Line(empty_flags, "", 0);
    }
    if (writing) writing = walk.Line(read.flags, read.bytes, read.count);
    // A failed write or an unfaithful input ends the work: nothing will be
    // committed.
  } while (!in.AtEnd() && writing && in.Faithful());
  const bool faithful = in.Faithful();
  in.Close();
  if (!faithful) return kCantOpenForWriting;  // the file stays as it is
  walk.Finish(Encoded(texts.header_text, encoding));
  // Not committed, the temporary file goes and the original stays.
  if (!KeepsReading(in, rewrite.Out())) return kCantOpenForWriting;
  return rewrite.Commit() ? 0 : kCantOpenForWriting;
}

std::int32_t SetVal(PluginInstance*, CallContext& context) {
  PluginString path = IniParam(context, u"path");
  PluginString section = IniParam(context, u"section");
  section.Trim();
  PluginString key = IniParam(context, u"key");
  key.Trim();
  PluginString value = IniParam(context, u"value");
  if (path.IsEmpty()) return kCantOpenForWriting;
  if (!LinesReadBack(section, key, value)) return kCannotBeStored;

  // The value goes in exactly as passed.
  const PluginString key_text = key + u"=" + value;
  const PluginString header_text = u"[" + section + u"]";

  SafeRewrite rewrite(path.Text());
  IniStream in;
  if (!in.OpenForReading(rewrite.Target())) {
    // Only a file that does not exist is created: one that exists but
    // cannot be read would otherwise be emptied.
    if (platform::StatFile(rewrite.Target()).exists) return kCantOpenForWriting;
    // A new file is ANSI unless the code page cannot keep its text; then
    // it is UTF-16LE with a mark, which the system's INI functions read.
    const IniEncoding encoding = CodePageKeepsBoth(key_text, header_text)
                                     ? IniEncoding::kAnsi
                                     : IniEncoding::kUtf16Le;
    if (!rewrite.Begin(true, encoding)) return kCantOpenForWriting;
    WriteBytes(rewrite.Out(), Encoded(SpanOf(header_text), encoding));
    WriteBytes(rewrite.Out(), Encoded(SpanOf(key_text), encoding));
    return rewrite.Commit() ? 0 : kCantOpenForWriting;
  }

  const IniEncoding encoding = RewriteEncoding(in, key_text, header_text);
  // UTF-8 has no form for a surrogate outside a pair.
  if ((encoding == IniEncoding::kUtf8 ||
       encoding == IniEncoding::kUtf8Unmarked) &&
      !(Utf8CanHold(SpanOf(key_text)) && Utf8CanHold(SpanOf(header_text)))) {
    return kCannotBeStored;
  }
  SetValTexts texts{SpanOf(section), SpanOf(key), SpanOf(key_text),
                    SpanOf(header_text)};
  texts.to_utf16 = !HasMark(in.Encoding()) && HasMark(encoding);
  switch (rewrite.BeginReplacing(encoding)) {
    case SafeRewrite::Start::kReplacing:
      return SetValStreaming(in, rewrite, texts);
    case SafeRewrite::Start::kInPlace:
      return SetValHolding(in, rewrite, texts);
    case SafeRewrite::Start::kRefused:
      break;
  }
  return kCantOpenForWriting;
}

}  // namespace pellorin
