// SharedRegistries: the module-wide tables, created by the first
// AcquireRegistries and destroyed (with any instances left) by the last
// ReleaseRegistries. Registration holders take one reference each.
#pragma once
#include <cstdint>

#include "foundation/keyed_table.h"
#include "plugin/catalogue.h"
#include "plugin/instance.h"

namespace pellorin {

class ManifestRegistration;

using InstanceTable = KeyedTable<PluginString, PluginInstance*>;
using DispatchTable = KeyedTable<PluginString, CommandEntry>;
using ManifestTable = KeyedTable<PluginString, ManifestRegistration*>;
using TextTable = KeyedTable<PluginString, PluginString*>;        // owned
using ErrorTextTable = KeyedTable<std::uint32_t, PluginString*>;  // owned

struct SharedRegistries {
  std::int32_t users = 0;
  InstanceTable* instances = nullptr;
  DispatchTable* dispatch = nullptr;
  ManifestTable* manifests = nullptr;
  TextTable* properties = nullptr;
  TextTable* attributes = nullptr;
  ErrorTextTable* error_texts = nullptr;
  TextTable* monikers = nullptr;
};

SharedRegistries& Registries();
void AcquireRegistries();
void ReleaseRegistries();

}  // namespace pellorin
