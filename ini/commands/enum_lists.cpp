// enumSections and enumKeys: names joined by a delimiter. The list grows in
// one buffer and becomes a PluginString once, so long lists cost linear
// time.
#include <string>

#include "execution/delivery_gate.h"
#include "ini/commands/commands.h"
#include "ini/format/file_source.h"
#include "ini/format/ini_layout.h"
#include "ini/format/ini_reader.h"
#include "ini/format/section_scan.h"

namespace pellorin {
namespace {

// Joins names with a delimiter: none before the first or after the last.
class NameList {
 public:
  explicit NameList(const PluginString& delimiter)
      : delimiter_(delimiter.Text(),
                   static_cast<std::size_t>(delimiter.Length())) {}

  void Add(UnitSpan name) {
    if (added_) text_ += delimiter_;
    text_.append(name.data, static_cast<std::size_t>(name.size));
    added_ = true;
  }

  // The list, or the caller's default when the joined text is empty (so a
  // lone "[ ]" still answers the default).
  PluginString Answer(CallContext& context) const {
    if (text_.empty()) return IniParam(context, u"defaultValue");
    return PluginString(text_.data(), static_cast<int>(text_.size()));
  }

 private:
  std::u16string delimiter_;
  std::u16string text_;
  bool added_ = false;
};

// Opens the file of the request's path, hands its reader and the list to
// read, and answers the list (or the default); a file that cannot be read
// answers the default with 2.
template <class Read>
std::int32_t AnswerList(CallContext& context, const Unit* command, Read read) {
  PluginString path = IniParam(context, u"path");
  NameList list(IniParam(context, u"delimiter"));
  std::int32_t code = 0;
  Failure why;
  FileSource file(CommandWorkStopping);
  if (OpenToRead(path, &file, &why)) {
    IniReader in;
    in.Begin(file);
    read(in, list);
    in.Close();
  } else {
    code = kIniFileNotFound;
  }
  context.SetResult(u"result", list.Answer(context));
  return Explained(command, path, code, why);
}

}  // namespace

std::int32_t EnumSections(PluginInstance*, CallContext& context) {
  return AnswerList(context, u"enumSections",
                    [](IniReader& in, NameList& list) {
                      // Only the lines that may be section starts are made.
                      while (in.SkipToSectionStart()) {
                        IniLine raw = in.ReadLine();
                        in.DecodeLine(&raw);
                        UnitSpan line = Trim(raw.text);
                        // "[]" names nothing; "[ ]" names the empty section.
                        std::int32_t close = HeaderClose(line);
                        if (close >= 2) list.Add(Trim(line.Sub(1, close - 1)));
                        if (in.AtEnd()) break;
                      }
                    });
}

std::int32_t EnumKeys(PluginInstance*, CallContext& context) {
  // A section that holds a NUL unit matches no header: nothing is listed.
  const PluginString section = IniName(context, u"section");
  return AnswerList(context, u"enumKeys", [&](IniReader& in, NameList& list) {
    ScanFirstSection(in, SpanOf(section), [&](UnitSpan line) {
      std::int32_t eq = FindUnit(line, u'=');
      if (eq > 0) list.Add(Trim(line.Sub(0, eq)));
      return !IsSectionStart(line);
    });
  });
}

}  // namespace pellorin
