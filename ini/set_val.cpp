// setVal: sets a key in every section of the given name, adding the key,
// the section or the file where needed. The file is rewritten whole, safely
// (see SafeRewrite).
#include <string>

#include "ini/commands.h"
#include "ini/ini_layout.h"
#include "ini/ini_stream.h"
#include "ini/line_store.h"
#include "ini/safe_rewrite.h"
#include "ini/text_encoding.h"
#include "platform/code_page.h"
#include "platform/file.h"

namespace pellorin {
namespace {

std::string Encoded(const PluginString& text, IniEncoding encoding) {
  std::string bytes;
  EncodeText(SpanOf(text), encoding, &bytes);
  return bytes;
}

bool AnsiCanHold(const PluginString& text) {
  return platform::AnsiCanHold(text.Text(), text.Length());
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
    WriteBytes(rewrite.Out(), Encoded(header_text, encoding));
    WriteBytes(rewrite.Out(), Encoded(key_text, encoding));
    return rewrite.Commit() ? 0 : kCantOpenForWriting;
  }

  const UnitSpan wanted_key = SpanOf(key);
  LineStore lines;
  bool complete = lines.Load(in, SpanOf(section), &wanted_key);
  in.Close();
  if (!complete) return kCantOpenForWriting;  // the file stays as it is
  lines.DropTrailingEmpty();

  // The file keeps its encoding and mark.
  const IniEncoding encoding = in.Encoding();
  const std::string key_line = Encoded(key_text, encoding);
  const std::string header_line = Encoded(header_text, encoding);
  if (!rewrite.Begin(false, encoding)) return kCantOpenForWriting;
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
