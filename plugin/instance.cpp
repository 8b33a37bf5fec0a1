/*
 * Creates and destroys empty instances and keeps a live count in an atomic, which tests read.
 */
#include "plugin/instance.h"

#include <atomic>
#include <new>

namespace pellorin {

namespace {
std::atomic<std::int32_t> g_live_instances{0};
}  // namespace

PluginInstance* CreateInstance(const PluginString& /*name*/) {
  // With nothrow, allocation failure gives null instead of an exception, and the count rises only
  // on success.
  PluginInstance* instance = new (std::nothrow) PluginInstance;
  if (instance != nullptr) ++g_live_instances;
  return instance;
}

void DestroyInstance(PluginInstance* instance) {
  if (instance == nullptr) return;
  delete instance;
  --g_live_instances;
}

// The largest 32-bit signed value.
std::int32_t MaxInstances() { return 2147483647; }

std::int32_t LiveInstanceCount() { return g_live_instances.load(); }

}  // namespace pellorin
