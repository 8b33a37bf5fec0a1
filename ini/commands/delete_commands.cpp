// deleteKey and deleteSection: rewrite the file without a key line, or
// without every section of a name. Like setVal they rewrite safely (see
// SafeRewrite). A missing file has nothing to delete: success. A file that
// exists but cannot be opened (another program holds it) is left alone
// with 3, since nothing was deleted from it.
#include "ini/commands/delete_commands.h"

#include "execution/delivery_gate.h"
#include "ini/commands/commands.h"
#include "ini/format/file_source.h"
#include "ini/format/ini_reader.h"
#include "ini/rewrite/safe_rewrite.h"
#include "platform/system_errors.h"

namespace pellorin {

void KeyDeleteWalk::Line(const ClassifiedLine& line, LineSink& out) {
  if (search_.Take(line.flags) == KeySearch::Step::kKeyLine) return;
  // Every empty line of the file goes, with the deleted one.
  if ((line.flags & kLineEmpty) == 0) out.Line(line.bytes, line.count);
}

void SectionDeleteWalk::Line(const ClassifiedLine& line, LineSink& out) {
  switch (sections_.Take(line.flags)) {
    case SectionTracker::Where::kHeader:  // the header goes with its section
    case SectionTracker::Where::kInside:
      return;
    case SectionTracker::Where::kEnded:
    case SectionTracker::Where::kOutside:
      break;
  }
  if ((line.flags & kLineEmpty) != 0) {
    out.Empty();
  } else {
    out.Line(line.bytes, line.count);
  }
}

namespace {

// True for an open that failed because the system refuses the name itself,
// not because no file has it.
bool RefusedName(std::uint32_t error) {
  return error == platform::kErrorInvalidName ||
         error == platform::kErrorFilenameExcedRange;
}

// Rewrites the file at path through walk. A missing file has nothing to
// delete: success; one that exists but cannot be opened is left alone. A
// path that can name no file (empty, holding a NUL, or refused by the
// system) is refused with 3, as setVal refuses it. A name that holds a NUL
// unit (names_nul) matches no line: nothing is deleted and the file is not
// even opened, since a rewrite would still tidy its lines. A refusal (not
// null) ends the command with 3 before the file is opened.
template <class Walk>
std::int32_t RewriteForDelete(const Unit* command, const PluginString& path,
                              bool names_nul, const Walk& walk,
                              const char* refusal = nullptr) {
  Failure why;
  if (path.IsEmpty()) {
    why.Refused("no file named");
    return Explained(command, path, kCantOpenForWriting, why);
  }
  if (NamesNoFile(path, &why)) {
    return Explained(command, path, kCantOpenForWriting, why);
  }
  if (refusal != nullptr) {
    why.Refused(refusal);
    return Explained(command, path, kCantOpenForWriting, why);
  }
  if (names_nul) return 0;
  SafeRewrite rewrite(path.Text());
  FileSource file(CommandWorkStopping);
  std::int32_t code = 0;
  if (file.OpenForRewrite(rewrite.Target())) {
    IniReader in;
    in.WatchLoneCr();
    in.Begin(file);
    code = Rewrite(in, rewrite, in.Encoding(), walk);
  } else {
    // Something that is there but cannot be opened (held, a folder, a
    // device, a name the system refuses) is not a missing file.
    if (rewrite.Facts().exists || RefusedName(file.OpenError())) {
      file.ExplainOpenFailure(&rewrite.Why());
      code = kCantOpenForWriting;
    }
  }
  return Explained(command, path, code, rewrite.Why());
}

}  // namespace

std::int32_t DeleteKey(PluginInstance*, CallContext& context) {
  PluginString path = IniParam(context, u"path");
  PluginString section = IniName(context, u"section");
  PluginString key = IniName(context, u"key");
  // A line that begins with "[" starts a section: the reading commands may
  // still take its text before "=" for a key of the section above, but
  // deleting the line would join the two sections. Such a key is refused,
  // as setVal refuses to write it, rather than left with 0.
  const char* refusal = !key.IsEmpty() && key.Text()[0] == u'['
                            ? "the key begins with \"[\""
                            : nullptr;
  return RewriteForDelete(u"deleteKey", path,
                          HoldsNul(section) || HoldsNul(key),
                          KeyDeleteWalk(SpanOf(section), SpanOf(key)), refusal);
}

std::int32_t DeleteSection(PluginInstance*, CallContext& context) {
  PluginString path = IniParam(context, u"path");
  PluginString section = IniName(context, u"section");
  return RewriteForDelete(u"deleteSection", path, HoldsNul(section),
                          SectionDeleteWalk(SpanOf(section)));
}

}  // namespace pellorin
