// What the INI commands check in their parameters before they touch a file.
#include "execution/delivery_gate.h"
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

bool OpenToRead(const PluginString& path, FileSource* file, Failure* why) {
  if (NamesNoFile(path, why)) return false;
  if (file->Open(path.Text())) return true;
  file->ExplainOpenFailure(why);
  return false;
}

}  // namespace pellorin
