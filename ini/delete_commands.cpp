// deleteKey and deleteSection: rewrite the file without a key line, or
// without every section of a name. Like setVal they rewrite safely (see
// SafeRewrite). A missing file has nothing to delete: success. A file that
// exists but cannot be opened (another program holds it) is left alone
// with 3, since nothing was deleted from it.
#include "ini/delete_commands.h"

#include <cstddef>

#include "ini/commands.h"
#include "ini/line_classifier.h"
#include "ini/line_store.h"
#include "platform/file.h"

namespace pellorin {
namespace {

// deleteKey's decisions, line by line, for both forms; each depends only on
// the lines before it.
class KeyDeleteWalk {
 public:
  explicit KeyDeleteWalk(IniStream& out) : out_(out) {}

  // True when a line's key match would matter: inside a matching section
  // whose key line has not gone yet.
  bool WantsKey() const { return in_section_ && !key_done_; }

  // Writes the line unless it goes; false once a write has failed.
  bool Line(const ClassifiedLine& line) {
    const bool section_start = (line.flags & kLineSectionStart) != 0;
    bool deleted = false;
    // A section start is never the key's line, so no header is ever lost.
    if (WantsKey() && !section_start && (line.flags & kLineKeyMatch) != 0) {
      deleted = true;
      key_done_ = true;
    }
    if (section_start && in_section_ && !key_done_) key_done_ = true;
    bool ok = true;
    // Every empty line of the file goes, with the deleted one.
    if (!deleted && (line.flags & kLineEmpty) == 0) {
      ok = out_.WriteReadLine(line.bytes, line.count);
    }
    if ((line.flags & kLineHeaderMatch) != 0) {
      in_section_ = true;
      key_done_ = false;
    }
    return ok;
  }

 private:
  IniStream& out_;
  bool in_section_ = false;
  bool key_done_ = false;
};

// deleteSection's decisions, line by line, for both forms. Empty lines
// wait, only counted, until a kept line follows them: the file's trailing
// empty lines, and those before a deleted last section, are never written.
class SectionDeleteWalk {
 public:
  explicit SectionDeleteWalk(IniStream& out) : out_(out) {}

  // Writes the line unless it goes with a deleted section; false once a
  // write has failed.
  bool Line(const ClassifiedLine& line) {
    if (deleting_ && (line.flags & kLineSectionStart) != 0) deleting_ = false;
    if ((line.flags & kLineHeaderMatch) != 0) {
      deleting_ = true;  // the header goes with its section
      return true;
    }
    if (deleting_) return true;
    if ((line.flags & kLineEmpty) != 0) {
      ++held_empty_;
      return true;
    }
    return WriteHeldEmpty() && out_.WriteReadLine(line.bytes, line.count);
  }

  // Lines from TakePlainLines, which are neither empty nor section starts:
  // copied as they stand, or dropped with the deleted section.
  bool PlainLines(const char* bytes, std::size_t count) {
    if (deleting_) return true;
    return WriteHeldEmpty() && out_.WritePlainLines(bytes, count);
  }

 private:
  bool WriteHeldEmpty() {
    bool ok = true;
    for (; held_empty_ > 0 && ok; --held_empty_) ok = out_.WriteReadLine("", 0);
    return ok;
  }

  IniStream& out_;
  bool deleting_ = false;
  std::size_t held_empty_ = 0;
};

// The code of a delete whose file could not be opened for reading.
std::int32_t UnopenedFileCode(const Unit* path) {
  const platform::FileFacts facts = platform::StatFile(path);
  return facts.exists && facts.regular ? kCantOpenForWriting : 0;
}

}  // namespace

std::int32_t DeleteKeyHolding(IniStream& in, SafeRewrite& rewrite,
                              UnitSpan section, UnitSpan key) {
  LineStore lines;
  bool complete = lines.Load(in, section, &key);
  in.Close();
  if (!complete) return kCantOpenForWriting;  // the file stays as it is

  auto write_all = [&lines](IniStream& out) {
    KeyDeleteWalk walk(out);
    for (std::size_t i = 0; i < lines.Count(); ++i) walk.Line(lines.Line(i));
  };
  // The file keeps its encoding and mark, and its reading.
  if (!WouldKeepReading(in, in.Encoding(), write_all) ||
      !rewrite.Begin(false, in.Encoding())) {
    return kCantOpenForWriting;
  }
  write_all(rewrite.Out());
  return rewrite.Commit() ? 0 : kCantOpenForWriting;
}

std::int32_t DeleteKeyStreaming(IniStream& in, SafeRewrite& rewrite,
                                UnitSpan section, UnitSpan key) {
  LineClassifier classifier(section, &key);
  IniStream& out = rewrite.Out();
  KeyDeleteWalk walk(out);
  bool writing = true;
  do {
    // Plain lines change nothing unless the key is looked for: they are
    // copied as they stand, many at a time.
    const char* plain;
    std::size_t plain_count;
    if (!walk.WantsKey() && (plain_count = in.TakePlainLines(&plain)) > 0) {
      writing = out.WritePlainLines(plain, plain_count);
      continue;
    }
    IniLine line = in.ReadLineBytes();
    writing = walk.Line(classifier.Classify(in, line, walk.WantsKey()));
    // A failed write or an unfaithful input ends the work: nothing will be
    // committed.
  } while (!in.AtEnd() && writing && in.Faithful());
  const bool faithful = in.Faithful();
  in.Close();
  // Not committed, the temporary file goes and the original stays.
  if (!faithful || !KeepsReading(in, rewrite.Out())) {
    return kCantOpenForWriting;
  }
  return rewrite.Commit() ? 0 : kCantOpenForWriting;
}

std::int32_t DeleteSectionHolding(IniStream& in, SafeRewrite& rewrite,
                                  UnitSpan section) {
  LineStore lines;
  bool complete = lines.Load(in, section, nullptr);
  in.Close();
  if (!complete) return kCantOpenForWriting;  // the file stays as it is

  auto write_all = [&lines](IniStream& out) {
    SectionDeleteWalk walk(out);
    for (std::size_t i = 0; i < lines.Count(); ++i) walk.Line(lines.Line(i));
  };
  // The file keeps its encoding and mark, and its reading.
  if (!WouldKeepReading(in, in.Encoding(), write_all) ||
      !rewrite.Begin(false, in.Encoding())) {
    return kCantOpenForWriting;
  }
  write_all(rewrite.Out());
  return rewrite.Commit() ? 0 : kCantOpenForWriting;
}

std::int32_t DeleteSectionStreaming(IniStream& in, SafeRewrite& rewrite,
                                    UnitSpan section) {
  LineClassifier classifier(section, nullptr);
  SectionDeleteWalk walk(rewrite.Out());
  bool writing = true;
  do {
    const char* plain;
    std::size_t plain_count;
    if ((plain_count = in.TakePlainLines(&plain)) > 0) {
      writing = walk.PlainLines(plain, plain_count);
      continue;
    }
    IniLine line = in.ReadLineBytes();
    writing = walk.Line(classifier.Classify(in, line, false));
    // A failed write or an unfaithful input ends the work: nothing will be
    // committed.
  } while (!in.AtEnd() && writing && in.Faithful());
  const bool faithful = in.Faithful();
  in.Close();
  // Not committed, the temporary file goes and the original stays.
  if (!faithful || !KeepsReading(in, rewrite.Out())) {
    return kCantOpenForWriting;
  }
  return rewrite.Commit() ? 0 : kCantOpenForWriting;
}

std::int32_t DeleteKey(PluginInstance*, CallContext& context) {
  PluginString path = IniParam(context, u"path");
  PluginString section = IniParam(context, u"section");
  section.Trim();
  PluginString key = IniParam(context, u"key");
  key.Trim();
  if (path.IsEmpty()) return 0;

  SafeRewrite rewrite(path.Text());
  IniStream in;
  if (!in.OpenForReading(rewrite.Target())) {
    return UnopenedFileCode(rewrite.Target());
  }
  switch (rewrite.BeginReplacing(in.Encoding())) {
    case SafeRewrite::Start::kReplacing:
      return DeleteKeyStreaming(in, rewrite, SpanOf(section), SpanOf(key));
    case SafeRewrite::Start::kInPlace:
      return DeleteKeyHolding(in, rewrite, SpanOf(section), SpanOf(key));
    case SafeRewrite::Start::kRefused:
      break;
  }
  return kCantOpenForWriting;
}

std::int32_t DeleteSection(PluginInstance*, CallContext& context) {
  PluginString path = IniParam(context, u"path");
  PluginString section = IniParam(context, u"section");
  section.Trim();
  if (path.IsEmpty()) return 0;

  SafeRewrite rewrite(path.Text());
  IniStream in;
  if (!in.OpenForReading(rewrite.Target())) {
    return UnopenedFileCode(rewrite.Target());
  }
  switch (rewrite.BeginReplacing(in.Encoding())) {
    case SafeRewrite::Start::kReplacing:
      return DeleteSectionStreaming(in, rewrite, SpanOf(section));
    case SafeRewrite::Start::kInPlace:
      return DeleteSectionHolding(in, rewrite, SpanOf(section));
    case SafeRewrite::Start::kRefused:
      break;
  }
  return kCantOpenForWriting;
}

}  // namespace pellorin
