// setVal: sets a key in every section of the given name, adding the key,
// the section or the file where needed. The file is rewritten whole, safely
// (see SafeRewrite).
#include "ini/set_val.h"

#include <cstddef>
#include <string>

#include "ini/commands.h"
#include "ini/line_classifier.h"
#include "ini/line_store.h"
#include "ini/text_encoding.h"
#include "platform/code_page.h"
#include "platform/file.h"

namespace pellorin {
namespace {

std::string Encoded(UnitSpan text, IniEncoding encoding) {
  std::string bytes;
  EncodeText(text, encoding, &bytes);
  return bytes;
}

bool AnsiCanHold(const PluginString& text) {
  return platform::AnsiCanHold(text.Text(), text.Length());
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
  bool complete = lines.Load(in, texts.section, &texts.key);
  in.Close();
  if (!complete) return kCantOpenForWriting;  // the file stays as it is
  lines.DropTrailingEmpty();

  // The file keeps its encoding and mark.
  const IniEncoding encoding = in.Encoding();
  const std::string key_line = Encoded(texts.key_text, encoding);
  const std::string header_line = Encoded(texts.header_text, encoding);
  if (!rewrite.Begin(false, encoding)) return kCantOpenForWriting;
  Walk walk(rewrite.Out(), key_line);
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    const ClassifiedLine line = lines.Line(i);
    walk.Line(line.flags, line.bytes, line.count);
  }
  walk.Finish(header_line);
  return rewrite.Commit() ? 0 : kCantOpenForWriting;
}

std::int32_t SetValStreaming(IniStream& in, SafeRewrite& rewrite,
                             const SetValTexts& texts) {
  // The file keeps its encoding and mark (BeginReplacing was given it).
  const IniEncoding encoding = in.Encoding();
  const std::string key_line = Encoded(texts.key_text, encoding);
  LineClassifier classifier(texts.section, &texts.key);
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
    if (!walk.WantsKey() && (plain_count = in.TakePlainLines(&plain)) > 0) {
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

  // The value goes in exactly as passed; a line feed in it makes two lines.
  const PluginString key_text = key + u"=" + value;
  const PluginString header_text = u"[" + section + u"]";

  SafeRewrite rewrite(path.Text());
  IniStream in;
  if (!in.OpenForReading(rewrite.Target())) {
    // Only a file that does not exist is created: one that exists but
    // cannot be read would otherwise be emptied.
    if (platform::StatFile(rewrite.Target()).exists) return kCantOpenForWriting;
    // A new file is ANSI unless that would turn a character into the
    // default character; then it is UTF-8 with a mark.
    const IniEncoding encoding =
        AnsiCanHold(key_text) && AnsiCanHold(header_text) ? IniEncoding::kAnsi
                                                          : IniEncoding::kUtf8;
    if (!rewrite.Begin(true, encoding)) return kCantOpenForWriting;
    WriteBytes(rewrite.Out(), Encoded(SpanOf(header_text), encoding));
    WriteBytes(rewrite.Out(), Encoded(SpanOf(key_text), encoding));
    return rewrite.Commit() ? 0 : kCantOpenForWriting;
  }

  const SetValTexts texts{SpanOf(section), SpanOf(key), SpanOf(key_text),
                          SpanOf(header_text)};
  switch (rewrite.BeginReplacing(in.Encoding())) {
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
