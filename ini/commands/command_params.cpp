// What the INI commands check in their parameters before they touch a file.
#include "ini/commands/commands.h"
#include "ini/format/ini_layout.h"
#include "ini/format/text_encoding.h"

namespace pellorin {

bool HoldsNul(const PluginString& text) {
  return FindUnit(SpanOf(text), 0) >= 0;
}

bool NamesNoFile(const PluginString& path, Failure* why) {
  if (!HoldsNul(path) && Utf8CanHold(SpanOf(path))) return false;
  why->Plain(kNotAFileName);
  return true;
}

}  // namespace pellorin
