// deleteKey and deleteSection: rewrite the file without a key line, or
// without every section of a name. Like setVal they rewrite safely (see
// SafeRewrite); a file that cannot be opened is left alone with success.
#include <vector>

#include "ini/commands.h"
#include "ini/ini_layout.h"
#include "ini/ini_stream.h"
#include "ini/line_store.h"
#include "ini/safe_rewrite.h"

namespace pellorin {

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
  const UnitSpan wanted_key = SpanOf(key);
  LineStore lines;
  bool complete = lines.Load(in, SpanOf(section), &wanted_key);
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

std::int32_t DeleteSection(PluginInstance*, CallContext& context) {
  PluginString path = IniParam(context, u"path");
  PluginString section = IniParam(context, u"section");
  section.Trim();
  if (path.IsEmpty()) return 0;

  SafeRewrite rewrite(path.Text());
  IniStream in;
  if (!in.OpenForReading(rewrite.Target())) return 0;
  LineStore lines;
  bool complete = lines.Load(in, SpanOf(section), nullptr);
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

}  // namespace pellorin
