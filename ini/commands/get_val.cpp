// getVal: the value of a key in the first section of the given name.
#include "execution/delivery_gate.h"
#include "ini/commands/commands.h"
#include "ini/format/file_source.h"
#include "ini/format/ini_layout.h"
#include "ini/format/ini_reader.h"
#include "ini/format/section_scan.h"

namespace pellorin {

std::int32_t GetVal(PluginInstance*, CallContext& context) {
  PluginString default_value = IniParam(context, u"defaultValue");
  PluginString section = IniName(context, u"section");
  PluginString key = IniName(context, u"key");
  PluginString path = IniParam(context, u"path");

  // A section or key that holds a NUL unit matches no line (no line holds
  // one): the default is the answer.
  Failure why;
  FileSource file(CommandWorkStopping);
  if (!OpenToRead(path, &file, &why)) {
    return Explained(u"getVal", path, kIniFileNotFound, why);
  }
  IniReader in;
  in.Begin(file);
  const UnitSpan wanted_key = SpanOf(key);
  bool found = false;
  PluginString answer;
  ScanFirstSection(in, SpanOf(section), [&](UnitSpan line) {
    // The key test comes first: with an empty key, a line without "="
    // (even the next section's start) is the match.
    if (NamesEqual(KeyPart(line), wanted_key)) {
      const UnitSpan value = ValuePart(line);
      answer = PluginString(value.data, value.size);
      found = true;
      return false;
    }
    return !IsSectionStart(line);
  });
  in.Close();

  context.SetResult(u"result", found ? answer : default_value);
  return 0;
}

}  // namespace pellorin
