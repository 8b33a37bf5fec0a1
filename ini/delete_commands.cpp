// deleteKey and deleteSection: rewrite the file without a key line, or
// without every section of a name. Like setVal they rewrite safely (see
// SafeRewrite). A missing file has nothing to delete: success. A file that
// exists but cannot be opened (another program holds it) is left alone
// with 3, since nothing was deleted from it.
#include "ini/delete_commands.h"

#include "ini/commands.h"
#include "ini/ini_reader.h"
#include "ini/safe_rewrite.h"
#include "platform/file.h"

namespace pellorin {

void KeyDeleteWalk::Line(const ClassifiedLine& line, LineSink& out) {
  if (search_.Take(line.flags) == KeySearch::Step::kKeyLine) return;
  // Every empty line of the file goes, with the deleted one.
  if ((line.flags & kLineEmpty) == 0) out.Line(line.bytes, line.count);
}

void SectionDeleteWalk::Line(const ClassifiedLine& line, LineSink& out) {
  if (deleting_ && (line.flags & kLineSectionStart) != 0) deleting_ = false;
  if ((line.flags & kLineHeaderMatch) != 0) {
    deleting_ = true;  // the header goes with its section
    return;
  }
  if (deleting_) return;
  if ((line.flags & kLineEmpty) != 0) {
    out.Empty();
  } else {
    out.Line(line.bytes, line.count);
  }
}

namespace {

// The code of a delete whose file could not be opened for reading.
std::int32_t UnopenedFileCode(const Unit* path) {
  const platform::FileFacts facts = platform::StatFile(path);
  return facts.exists && facts.regular ? kCantOpenForWriting : 0;
}

}  // namespace

std::int32_t DeleteKey(PluginInstance*, CallContext& context) {
  PluginString path = IniParam(context, u"path");
  PluginString section = IniParam(context, u"section");
  section.Trim();
  PluginString key = IniParam(context, u"key");
  key.Trim();
  if (path.IsEmpty()) return 0;

  SafeRewrite rewrite(path.Text());
  IniReader in;
  if (!in.Open(rewrite.Target())) {
    return UnopenedFileCode(rewrite.Target());
  }
  return Rewrite(in, rewrite, in.Encoding(),
                 KeyDeleteWalk(SpanOf(section), SpanOf(key)));
}

std::int32_t DeleteSection(PluginInstance*, CallContext& context) {
  PluginString path = IniParam(context, u"path");
  PluginString section = IniParam(context, u"section");
  section.Trim();
  if (path.IsEmpty()) return 0;

  SafeRewrite rewrite(path.Text());
  IniReader in;
  if (!in.Open(rewrite.Target())) {
    return UnopenedFileCode(rewrite.Target());
  }
  return Rewrite(in, rewrite, in.Encoding(),
                 SectionDeleteWalk(SpanOf(section)));
}

}  // namespace pellorin
