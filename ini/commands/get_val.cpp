// getVal: the value of a key in the first section of the given name.
#include "ini/commands/commands.h"
#include "ini/format/ini_layout.h"
#include "ini/format/ini_reader.h"

namespace pellorin {

std::int32_t GetVal(PluginInstance*, CallContext& context) {
  PluginString default_value = IniParam(context, u"defaultValue");
  PluginString section = IniName(context, u"section");
  PluginString key = IniName(context, u"key");
  PluginString path = IniParam(context, u"path");

  // A section or key that holds a NUL unit matches no line (no line holds
  // one): the default is the answer.
  Failure why;
  if (NamesNoFile(path, &why)) {
    return Explained(u"getVal", path, kIniFileNotFound, why);
  }
  IniReader in;
  if (!in.Open(path.Text())) {
    in.ExplainOpenFailure(&why);
    return Explained(u"getVal", path, kIniFileNotFound, why);
  }

  const UnitSpan wanted_section = SpanOf(section);
  const UnitSpan wanted_key = SpanOf(key);
  bool in_section = false;
  bool found = false;
  PluginString answer;
  do {
    IniLine raw = in.ReadLine();
    // Before the section only its header matters: a line that cannot be one
    // is not converted.
    if (!in_section && !MayBeginWith(raw, '[')) continue;
    in.DecodeLine(&raw);
    UnitSpan line = Trim(raw.text);
    if (in_section) {
      // The key test comes first: with an empty key, a line without "="
      // (even the next section's start) is the match.
      if (NamesEqual(KeyPart(line), wanted_key)) {
        UnitSpan value = ValuePart(line);
        answer = PluginString(value.data, value.size);
        found = true;
        break;
      }
      if (IsSectionStart(line)) break;
    } else if (IsHeaderOf(line, wanted_section)) {
      in_section = true;
    }
  } while (!in.AtEnd());
  in.Close();

  context.SetResult(u"result", found ? answer : default_value);
  return 0;
}

}  // namespace pellorin
