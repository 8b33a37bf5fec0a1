// enumSections and enumKeys: names joined by a delimiter. The list grows in
// one buffer and becomes a PluginString once, so long lists cost linear
// time.
#include <string>

#include "ini/commands/commands.h"
#include "ini/format/ini_layout.h"
#include "ini/format/ini_reader.h"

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

}  // namespace

std::int32_t EnumSections(PluginInstance*, CallContext& context) {
  PluginString path = IniParam(context, u"path");
  NameList list(IniParam(context, u"delimiter"));
  std::int32_t code = 0;
  Failure why;

  IniReader in;
  if (NamesNoFile(path, &why)) {
    code = kIniFileNotFound;
  } else if (in.Open(path.Text())) {
    do {
      IniLine raw = in.ReadLine();
      if (!MayBeginWith(raw, '[')) continue;  // no header: not converted
      in.DecodeLine(&raw);
      UnitSpan line = Trim(raw.text);
      // "[]" names nothing; "[ ]" names the empty section.
      std::int32_t close = HeaderClose(line);
      if (close >= 2) list.Add(Trim(line.Sub(1, close - 1)));
    } while (!in.AtEnd());
    in.Close();
  } else {
    code = kIniFileNotFound;
    in.ExplainOpenFailure(&why);
  }

  context.SetResult(u"result", list.Answer(context));
  return Explained(u"enumSections", path, code, why);
}

std::int32_t EnumKeys(PluginInstance*, CallContext& context) {
  PluginString path = IniParam(context, u"path");
  PluginString section = IniName(context, u"section");
  NameList list(IniParam(context, u"delimiter"));
  std::int32_t code = 0;
  Failure why;

  // A section that holds a NUL unit matches no header: nothing is listed.
  IniReader in;
  if (NamesNoFile(path, &why)) {
    code = kIniFileNotFound;
  } else if (in.Open(path.Text())) {
    const UnitSpan wanted_section = SpanOf(section);
    bool in_section = false;
    do {
      IniLine raw = in.ReadLine();
      // Before the section only its header matters.
      if (!in_section && !MayBeginWith(raw, '[')) continue;
      in.DecodeLine(&raw);
      UnitSpan line = Trim(raw.text);
      if (in_section) {
        std::int32_t eq = FindUnit(line, u'=');
        if (eq > 0) list.Add(Trim(line.Sub(0, eq)));
        if (IsSectionStart(line)) break;
      } else if (IsHeaderOf(line, wanted_section)) {
        in_section = true;
      }
    } while (!in.AtEnd());
    in.Close();
  } else {
    code = kIniFileNotFound;
    in.ExplainOpenFailure(&why);
  }

  context.SetResult(u"result", list.Answer(context));
  return Explained(u"enumKeys", path, code, why);
}

}  // namespace pellorin
