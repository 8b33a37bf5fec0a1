// The six INI commands as the catalogue registers them, in registration
// order, with their parameters and error codes exactly as the host sees
// them in the manifest.
#include "ini/commands/commands.h"
#include "plugin/catalogue.h"

namespace pellorin {
namespace {

// Direction values passed as AddParameter's fourth argument: kIn for a parameter the request
// supplies, kOut only for the "result" parameter that AddResult adds.
constexpr std::int32_t kIn = 0;
constexpr std::int32_t kOut = 1;

// Texts shared across commands: the path description goes to all six through AddPath,
// kFileNotFound to the three reading commands, kCantWrite to the three writing ones, and
// kCannotStore to setVal alone.
const Unit kPathDescription[] = u"A fully qualified path to the INI file.";
const Unit kFileNotFound[] = u"INI file not found.";
const Unit kCantWrite[] = u"Can't open the file for writing.";
const Unit kCannotStore[] =
    u"The section, key or value cannot be stored in an INI file.";

// Differs from AddRequired only in its third argument, 1 rather than 0; every describer calls it
// first, so path is always the first parameter in the manifest.
void AddPath(ManifestRegistration& r) {
  r.AddParameter(u"path", kPathDescription, 1, kIn, 0, u"", u"");
}

void AddRequired(ManifestRegistration& r, const Unit* name,
                 const Unit* description) {
  r.AddParameter(name, description, 0, kIn, 0, u"", u"");
}

// Passes 1 as the fifth argument together with default_text, which IniParam answers when the
// request leaves the parameter out; for example, an enumKeys request without a delimiter joins
// keys with ",".
void AddOptional(ManifestRegistration& r, const Unit* name,
                 const Unit* description, const Unit* default_text) {
  r.AddParameter(name, description, 0, kIn, 1, default_text, u"");
}

// The output parameter in which getVal, enumSections and enumKeys answer; the writing commands
// declare none.
void AddResult(ManifestRegistration& r, const Unit* description) {
  r.AddParameter(u"result", description, 0, kOut, 0, u"", u"");
}

// Each describer adds its parameters in the order the host lists them, then the nonzero codes its
// handler may return, and reports 0.
int DescribeGetVal(ManifestRegistration& r) {
  AddPath(r);
  AddRequired(r, u"section",
              u"Name of the section containing the key to read.");
  AddRequired(r, u"key", u"Name of the key to read.");
  AddOptional(r, u"defaultValue",
              u"If the specified key doesn't exist in the INI file, this value "
              u"will be returned in the resultvar.  You should use a "
              u"defaultValue that is different from what you expect to be "
              u"returned (to help identify retrieval problems).",
              u"");
  AddResult(r,
            u"The requested value from the INI file or the defaultValue "
            u"string.  The defaultValue is returned if the requested key does "
            u"not exist or in the case of an error.");
  // The only failure code getVal declares: a file that cannot be read still answers defaultValue
  // in result.
  r.AddError(kIniFileNotFound, kFileNotFound);
  return 0;
}

int DescribeSetVal(ManifestRegistration& r) {
  AddPath(r);
  AddRequired(r, u"section",
              u"The name of the section containing the key to be updated.");
  AddRequired(r, u"key", u"Name of the key to be updated.");
  AddRequired(r, u"value",
              u"String that will be written to the specified section and key "
              u"of the INI file.");
  // Two codes, unlike the deletes: setVal can also refuse text that an INI line cannot hold.
  r.AddError(kCantOpenForWriting, kCantWrite);
  r.AddError(kCannotBeStored, kCannotStore);
  return 0;
}

int DescribeDeleteKey(ManifestRegistration& r) {
  AddPath(r);
  AddRequired(r, u"section",
              u"The name of the section containing the key to be deleted.");
  AddRequired(r, u"key", u"Name of the key to be deleted.");
  r.AddError(kCantOpenForWriting, kCantWrite);
  return 0;
}

// The same optional pair as enumKeys, but without a section parameter, since every section start
// is listed.
int DescribeEnumSections(ManifestRegistration& r) {
  AddPath(r);
  AddOptional(r, u"defaultValue",
              u"If no sections are found, this value will be returned in "
              u"'Result'. You should use a defaultValue that is different from "
              u"what you expect to be returned (to help identify retrieval "
              u"problems).",
              u"");
  AddOptional(r, u"delimiter",
              u"A single character (or string) that will be used to separate "
              u"section names in the results.",
              u",");
  AddResult(r,
            u"A delimited list of section names from the INI file, or the "
            u"supplied defaultValue.");
  r.AddError(kIniFileNotFound, kFileNotFound);
  return 0;
}

int DescribeEnumKeys(ManifestRegistration& r) {
  AddPath(r);
  AddRequired(r, u"section",
              u"Name of the section that contains the desired key names.");
  AddOptional(r, u"defaultValue",
              u"If no keys are found in the specified section, this value will "
              u"be returned in 'Result'. You should use a defaultValue that is "
              u"different from what you expect to be returned (to help "
              u"identify retrieval problems).",
              u"");
  AddOptional(r, u"delimiter",
              u"A single character (or string) that will be used to separate "
              u"keys in the results.",
              u",");
  AddResult(r,
            u"A delimited list of keys from the specified section of the INI "
            u"file, or the supplied defaultValue.");
  r.AddError(kIniFileNotFound, kFileNotFound);
  return 0;
}

int DescribeDeleteSection(ManifestRegistration& r) {
  AddPath(r);
  AddRequired(r, u"section", u"The name of the section to be deleted.");
  r.AddError(kCantOpenForWriting, kCantWrite);
  return 0;
}

// Each entry holds the command's name, its description, its describer, its handler and a trailing
// 0. The order of this table is the registration order, so deleteSection comes last even though
// its handler is declared earlier.
const CommandDeclaration kDeclarations[] = {
    {u"getVal",
     u"Retrieve a value from the specified section and key of an INI file.",
     DescribeGetVal, GetVal, 0},
    {u"setVal",
     u"Writes a value into the specified section and key of the INI file.",
     DescribeSetVal, SetVal, 0},
    {u"deleteKey",
     u"Delete the specified key (and value) from the specified section.",
     DescribeDeleteKey, DeleteKey, 0},
    {u"enumSections",
     u"Retrieve a list all the sections that exist in the specified INI file.",
     DescribeEnumSections, EnumSections, 0},
    {u"enumKeys",
     u"Retrieve a list all the key names in a single section of the specified "
     u"INI file.",
     DescribeEnumKeys, EnumKeys, 0},
    {u"deleteSection",
     u"Delete the specified section and all keys in the section.",
     DescribeDeleteSection, DeleteSection, 0},
};

}  // namespace

// The count comes from the array's size, so an entry added above needs no other edit.
const CommandTable kIniCommands = {
    kDeclarations,
    static_cast<int>(sizeof kDeclarations / sizeof kDeclarations[0])};

}  // namespace pellorin
