// deleteKey and deleteSection: rewrite the file without a key line, or
// without every section of a name. Like setVal they rewrite safely (see
// SafeRewrite); a file that cannot be opened is left alone with success.
#include "ini/delete_commands.h"

#include <cstddef>
#include <vector>

#include "ini/commands.h"
#include "ini/line_classifier.h"
#include "ini/line_store.h"

namespace pellorin {

std::int32_t DeleteKeyHolding(IniStream& in, SafeRewrite& rewrite,
                              UnitSpan section, UnitSpan key) {
  LineStore lines;
  bool complete = lines.Load(in, section, &key);
  in.Close();
  if (!complete) return kCantOpenForWriting;  // the file stays as it is

  // The file keeps its encoding and mark.
  if (!rewrite.Begin(false, in.Encoding())) return kCantOpenForWriting;
  IniStream& out = rewrite.Out();
  bool in_section = false;
  bool key_done = false;
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    const std::uint8_t flags = lines.Flags(i);
    const bool section_start = (flags & LineStore::kSectionStart) != 0;
    bool deleted = false;
    // A section start is never the key's line, so no header is ever lost.
    if (in_section && !key_done && !section_start &&
        (flags & LineStore::kKeyMatch) != 0) {
      deleted = true;
      key_done = true;
    }
    if (section_start && in_section && !key_done) key_done = true;
    // Every empty line of the file goes, with the deleted one.
    if (!deleted && (flags & LineStore::kEmpty) == 0) lines.WriteTo(out, i);
    if ((flags & LineStore::kHeaderMatch) != 0) {
      in_section = true;
      key_done = false;
    }
  }
  return rewrite.Commit() ? 0 : kCantOpenForWriting;
}

std::int32_t DeleteKeyStreaming(IniStream& in, SafeRewrite& rewrite,
                                UnitSpan section, UnitSpan key) {
  LineClassifier classifier(section, &key);
  IniStream& out = rewrite.Out();
  bool in_section = false;
  bool key_done = false;
  bool writing = true;
  do {
    const bool wants_key = in_section && !key_done;
    // Plain lines change nothing unless the key is looked for: they are
    // copied as they stand, many at a time.
    const char* plain;
    std::size_t plain_count;
    if (!wants_key && (plain_count = in.TakePlainLines(&plain)) > 0) {
      writing = out.WritePlainLines(plain, plain_count);
      continue;
    }
    IniLine line = in.ReadLineBytes();
    ClassifiedLine read = classifier.Classify(in, line, wants_key);
    const bool section_start = (read.flags & kLineSectionStart) != 0;
    bool deleted = false;
    // A section start is never the key's line, so no header is ever lost.
    if (wants_key && !section_start && (read.flags & kLineKeyMatch) != 0) {
      deleted = true;
      key_done = true;
    }
    if (section_start && in_section && !key_done) key_done = true;
    // Every empty line of the file goes, with the deleted one.
    if (!deleted && (read.flags & kLineEmpty) == 0) {
      writing = out.WriteReadLine(read.bytes, read.count);
    }
    if ((read.flags & kLineHeaderMatch) != 0) {
      in_section = true;
      key_done = false;
    }
    // A failed write or an unfaithful input ends the work: nothing will be
    // committed.
  } while (!in.AtEnd() && writing && in.Faithful());
  const bool faithful = in.Faithful();
  in.Close();
  if (!faithful) return kCantOpenForWriting;  // the file stays as it is
  return rewrite.Commit() ? 0 : kCantOpenForWriting;
}

std::int32_t DeleteSectionHolding(IniStream& in, SafeRewrite& rewrite,
                                  UnitSpan section) {
  LineStore lines;
  bool complete = lines.Load(in, section, nullptr);
  in.Close();
  if (!complete) return kCantOpenForWriting;  // the file stays as it is
  lines.DropTrailingEmpty();

  // The file keeps its encoding and mark.
  if (!rewrite.Begin(false, in.Encoding())) return kCantOpenForWriting;
  IniStream& out = rewrite.Out();
  bool deleting = false;
  // Empty lines wait until a kept line follows them, so that deleting the
  // last section leaves no empty line at the end of the file.
  std::vector<std::size_t> held_empty;
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    const std::uint8_t flags = lines.Flags(i);
    if (deleting && (flags & LineStore::kSectionStart) != 0) deleting = false;
    if ((flags & LineStore::kHeaderMatch) != 0) {
      deleting = true;  // the header goes with its section
    } else if (!deleting) {
      if ((flags & LineStore::kEmpty) != 0) {
        held_empty.push_back(i);
        continue;
      }
      for (std::size_t e : held_empty) lines.WriteTo(out, e);
      held_empty.clear();
      lines.WriteTo(out, i);
    }
  }
  return rewrite.Commit() ? 0 : kCantOpenForWriting;
}

std::int32_t DeleteSectionStreaming(IniStream& in, SafeRewrite& rewrite,
                                    UnitSpan section) {
  LineClassifier classifier(section, nullptr);
  IniStream& out = rewrite.Out();
  bool deleting = false;
  // Empty lines wait, only counted, until a kept line follows them: the
  // file's trailing empty lines, and those before a deleted last section,
  // are never written.
  std::size_t held_empty = 0;
  bool writing = true;
  do {
    // Plain lines are neither empty nor section starts: copied as they
    // stand, many at a time, or dropped with the deleted section.
    const char* plain;
    std::size_t plain_count;
    if ((plain_count = in.TakePlainLines(&plain)) > 0) {
      if (!deleting) {
        for (; held_empty > 0 && writing; --held_empty) {
          writing = out.WriteReadLine("", 0);
        }
        if (writing) writing = out.WritePlainLines(plain, plain_count);
      }
      continue;
    }
    IniLine line = in.ReadLineBytes();
    ClassifiedLine read = classifier.Classify(in, line, false);
    if (deleting && (read.flags & kLineSectionStart) != 0) deleting = false;
    if ((read.flags & kLineHeaderMatch) != 0) {
      deleting = true;  // the header goes with its section
    } else if (!deleting) {
      if ((read.flags & kLineEmpty) != 0) {
        ++held_empty;
        continue;
      }
      for (; held_empty > 0 && writing; --held_empty) {
        writing = out.WriteReadLine("", 0);
      }
      if (writing) writing = out.WriteReadLine(read.bytes, read.count);
    }
    // A failed write or an unfaithful input ends the work: nothing will be
    // committed.
  } while (!in.AtEnd() && writing && in.Faithful());
  const bool faithful = in.Faithful();
  in.Close();
  if (!faithful) return kCantOpenForWriting;  // the file stays as it is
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
  if (!in.OpenForReading(rewrite.Target())) return 0;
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
  if (!in.OpenForReading(rewrite.Target())) return 0;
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
