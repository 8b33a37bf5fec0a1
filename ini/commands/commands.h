// The six INI command handlers, as the command declarations register them.
// Each takes the instance named in the request (unused) and the call's
// context, and returns 0 or its declared code.
#pragma once
#include <cstdint>

#include "execution/call_context.h"
#include "foundation/plugin_string.h"
#include "ini/format/failure.h"
#include "ini/format/file_source.h"
#include "ini/rewrite/command_codes.h"
#include "plugin/catalogue.h"

namespace pellorin {

struct PluginInstance;

// The six, in the order the module registers them.
extern const CommandTable kIniCommands;

std::int32_t GetVal(PluginInstance* instance, CallContext& context);
std::int32_t SetVal(PluginInstance* instance, CallContext& context);
std::int32_t DeleteKey(PluginInstance* instance, CallContext& context);
std::int32_t DeleteSection(PluginInstance* instance, CallContext& context);
std::int32_t EnumSections(PluginInstance* instance, CallContext& context);
std::int32_t EnumKeys(PluginInstance* instance, CallContext& context);

// Returns code; when it is not 0, first writes the failure's line to the
// trace window (when one is open).
std::int32_t Explained(const Unit* command, const PluginString& file,
                       std::int32_t code, const Failure& why);

// A parameter's text (or its declared default), whole: a NUL unit in it
// stays, so that nothing after it is lost and a name that holds one never
// passes for the name before it. The empty text when the request left it
// out and it has no default.
inline PluginString IniParam(CallContext& context, const Unit* name) {
  return context.GetParamText(name);
}

// A section or key parameter, trimmed: the blanks around a name never
// count.
inline PluginString IniName(CallContext& context, const Unit* name) {
  PluginString text = IniParam(context, name);
  text.Trim();
  return text;
}

// True when text holds a NUL unit. No line of a file can hold one, and the
// system would take a file name only up to it.
bool HoldsNul(const PluginString& text);

// True when path can name no file at all, and then notes why: a NUL unit
// would make the system open the file named by the text before it, and a
// surrogate outside a pair has no form in a file system that keeps names
// as UTF-8 (Wine maps it to another character, and so to another file,
// where NTFS would keep it).
bool NamesNoFile(const PluginString& path, Failure* why);

// For a reading command: opens the file at path in file, or notes why not
// (a name that can name no file, or the system's reason).
bool OpenToRead(const PluginString& path, FileSource* file, Failure* why);

}  // namespace pellorin
