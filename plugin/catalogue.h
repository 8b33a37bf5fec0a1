// The command catalogue: command entries (DispatchTable), descriptors
// (ManifestTable) and declared errors (ErrorTextTable), registered at load.
#pragma once
#include <cstdint>

#include "foundation/plugin_string.h"
#include "foundation/pointer_list.h"

namespace pellorin {

struct PluginInstance;
class CallContext;

using CommandHandler = std::int32_t (*)(PluginInstance* instance,
                                        CallContext& context);

struct CommandEntry {
  PluginString name;
  CommandHandler handler = nullptr;
  std::int32_t async = 0;
};

struct CommandDescriptor;

struct ParameterDescriptor {
  const CommandDescriptor* owner;
  PluginString name;
  PluginString description;
  std::int32_t filespec;
  std::int32_t type;  // 0 IN, 1 OUT
  std::int32_t hasDefault;
  PluginString default_text;
  PluginString values;
};

struct ErrorDescriptor {
  const CommandDescriptor* owner;
  std::int32_t code;
  PluginString description;
};

struct CommandDescriptor {
  PluginString name;
  PluginString description;
  PluginString replacement;
  PluginString deprecated;
  PluginString added;
  std::int32_t excludedfromas3 = 0;
  std::int32_t hidden = 0;
  PointerList parameters;  // ParameterDescriptor*, owned by the descriptor
  PointerList errors;      // ErrorDescriptor*, owned
  ~CommandDescriptor();
};

class ManifestRegistration;
using DescribingFunction = int (*)(ManifestRegistration& registration);

class ManifestRegistration {
 public:
  ManifestRegistration(const Unit* name, DescribingFunction describe,
                       const Unit* description);
  ~ManifestRegistration();
  ManifestRegistration(const ManifestRegistration&) = delete;
  ManifestRegistration& operator=(const ManifestRegistration&) = delete;

  std::int32_t AddParameter(const Unit* name, const Unit* description,
                            std::int32_t filespec, std::int32_t type,
                            std::int32_t hasDefault, const Unit* default_text,
                            const Unit* values);
  std::int32_t AddError(std::int32_t code, const Unit* description);
  const CommandDescriptor& Descriptor() const { return *descriptor_; }

 private:
  CommandDescriptor* descriptor_;
};

class DispatchRegistration {
 public:
  DispatchRegistration(const Unit* name, CommandHandler handler,
                       std::int32_t async);
  ~DispatchRegistration();
  DispatchRegistration(const DispatchRegistration&) = delete;
  DispatchRegistration& operator=(const DispatchRegistration&) = delete;
};

// A copy of the entry for name (trimmed, upper-cased); false when absent.
bool FindCommandEntry(const PluginString& name, CommandEntry* out);
// The registration for the upper-cased name, or null.
ManifestRegistration* FindManifestRegistration(const PluginString& name);
PluginString LookupAttribute(const Unit* name, const Unit* default_text,
                             std::int32_t* not_found);
// (Nothing in the plug-in fills AttributeTable; the tests' writer for it is
// in plugin/attribute_writer_for_tests.h.)

// One command as the plug-in declares it; the start-up list registers the
// declarations in array order, manifest registration before dispatch
// registration for each.
struct CommandDeclaration {
  const Unit* name;
  const Unit* description;
  DescribingFunction describe;
  CommandHandler handler;
  std::int32_t async;
};

// The commands of one plug-in (the INI commands in the product, test
// commands in tests), which its DLL's entry point hands to the module.
struct CommandTable {
  const CommandDeclaration* declarations;
  int count;
};

}  // namespace pellorin
