// setVal: sets a key in every section of the given name, adding the key,
// the section or the file where needed. The file is rewritten whole, safely
// (see SafeRewrite).
#include <string>

#include "ini/commands.h"
#include "ini/ini_layout.h"
#include "ini/ini_stream.h"
#include "ini/line_store.h"
#include "ini/safe_rewrite.h"
#include "platform/file.h"

namespace pellorin {
namespace {

std::string Encoded(const PluginString& text) {
  std::string bytes;
  IniStream::Encode(SpanOf(text), &bytes);
  return bytes;
}

bool WriteBytes(IniStream& out, const std::string& bytes) {
  return out.WriteLine(bytes.data(), bytes.size());
}

}  // namespace

std::int32_t SetVal(PluginInstance*, CallContext& context) {
  PluginString path = IniParam(context, u"path");
  PluginString section = IniParam(context, u"section");
  section.Trim();
  PluginString key = IniParam(context, u"key");
  key.Trim();
  PluginString value = IniParam(context, u"value");
  if (path.IsEmpty()) return kCantOpenForWriting;

  // The value goes in exactly as passed; a line feed in it makes two lines.
  const std::string key_line = Encoded(key + u"=" + value);
  const std::string header_line = Encoded(u"[" + section + u"]");

  SafeRewrite rewrite(path.Text());
  IniStream in;
  if (!in.OpenForReading(rewrite.Target())) {
    // Only a file that does not exist is created: one that exists but
    // cannot be read would otherwise be emptied.
    if (platform::StatFile(rewrite.Target()).exists) return kCantOpenForWriting;
    if (!rewrite.Begin(true)) return kCantOpenForWriting;
    WriteBytes(rewrite.Out(), header_line);
    WriteBytes(rewrite.Out(), key_line);
    return rewrite.Commit() ? 0 : kCantOpenForWriting;
  }

  const UnitSpan wanted_key = SpanOf(key);
  LineStore lines;
  bool complete = lines.Load(in, SpanOf(section), &wanted_key);
  in.Close();
  if (!complete) return kCantOpenForWriting;  // the file stays as it is
  lines.DropTrailingEmpty();

  if (!rewrite.Begin(false)) return kCantOpenForWriting;
  IniStream& out = rewrite.Out();
  bool in_section = false;
  bool key_done = false;
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    const std::uint8_t flags = lines.Flags(i);
    const bool section_start = (flags & LineStore::kSectionStart) != 0;
    bool replaced = false;
    // A section start is never the key's line, so no header is ever lost.
    if (in_section && !key_done && !section_start &&
        (flags & LineStore::kKeyMatch) != 0) {
      WriteBytes(out, key_line);
      key_done = true;
      replaced = true;
    }
    if (section_start && in_section && !key_done) {
      WriteBytes(out, key_line);  // the key ends the matching section
      key_done = true;
    }
    if (!replaced) lines.WriteTo(out, i);
    if ((flags & LineStore::kHeaderMatch) != 0) {
      in_section = true;
      key_done = false;
    }
  }
  if (!in_section) WriteBytes(out, header_line);
  if (!key_done) WriteBytes(out, key_line);
  return rewrite.Commit() ? 0 : kCantOpenForWriting;
}

}  // namespace pellorin
