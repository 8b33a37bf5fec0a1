#include "plugin/registries.h"

namespace pellorin {

namespace {

void DeleteText(PluginString* text) { delete text; }

SharedRegistries g_registries;

}  // namespace

SharedRegistries& Registries() { return g_registries; }

// Runs only while module-wide objects are constructed, which the loader
// serialises; hence no lock.
void AcquireRegistries() {
  SharedRegistries& r = g_registries;
  if (r.users == 0) {
    // Light locks: only the host's threads and the loader take them, never
    // a command thread, which an unload might have to terminate. (A lock
    // that is a kernel object costs a call into the system for every table
    // operation, dozens of them for every load and unload.)
    constexpr platform::MutexKind kLock = platform::MutexKind::kLight;
    r.instances = new InstanceTable(kBlockSize, DestroyInstance, kLock);
    r.dispatch = new DispatchTable(kBlockSize, nullptr, kLock);
    r.manifests = new ManifestTable(kBlockSize, nullptr, kLock);
    r.properties = new TextTable(kBlockSize, DeleteText, kLock);
    r.attributes = new TextTable(kBlockSize, DeleteText, kLock);
    r.error_texts = new ErrorTextTable(kBlockSize, DeleteText, kLock);
    r.monikers = new TextTable(kBlockSize, DeleteText, kLock);
  }
  ++r.users;
}

void ReleaseRegistries() {
  SharedRegistries& r = g_registries;
  if (r.users <= 0) return;  // an unbalanced release must not free twice
  if (--r.users > 0) return;
  // Teardown order: instances first, so that no instance outlives the
  // tables a command of it could still read.
  delete r.instances;
  delete r.manifests;
  delete r.dispatch;
  delete r.properties;
  delete r.attributes;
  delete r.error_texts;
  delete r.monikers;
  r.instances = nullptr;
  r.dispatch = nullptr;
  r.manifests = nullptr;
  r.properties = nullptr;
  r.attributes = nullptr;
  r.error_texts = nullptr;
  r.monikers = nullptr;
}

}  // namespace pellorin
