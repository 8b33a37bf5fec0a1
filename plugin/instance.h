// PluginInstance and the plug-in's three instance hooks. This plug-in keeps
// no per-instance state.
#pragma once
#include <cstdint>

#include "foundation/plugin_string.h"

namespace pellorin {

struct PluginInstance {};

PluginInstance* CreateInstance(const PluginString& name);
void DestroyInstance(PluginInstance* instance);  // null does nothing
std::int32_t MaxInstances();

#ifdef PELLORIN_TESTING
// Instances made by CreateInstance and not yet destroyed; lets tests prove
// that none leaks. (Counted in every build, an atomic step per instance;
// named only in the test build.)
std::int32_t LiveInstanceCount();
#endif

}  // namespace pellorin
