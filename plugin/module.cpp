#include "plugin/module.h"

#include <atomic>
#include <memory>
#include <string>

#include "execution/command_thread.h"
#include "execution/host_messaging.h"
#include "plugin/catalogue.h"
#include "plugin/properties.h"

namespace pellorin {

namespace {

struct PropertyDeclaration {
  const char* name;  // for the record
  const Unit* key;
  const Unit* text;
};

// The plug-in's self-description, registered first and in this order.
constexpr PropertyDeclaration kProperties[] = {
    {"Plugin_Name", u"Plugin_Name", u"Pellorin"},
    {"Plugin_Version", u"Plugin_Version", u"18"},
    {"Plugin_Author", u"Plugin_Author", u"Velkaris Inc."},
    {"Plugin_Description", u"Plugin_Description", u"Reads/writes .INI files."},
};

struct CommandHolders {
  std::unique_ptr<ManifestRegistration> manifest;
  std::unique_ptr<DispatchRegistration> dispatch;
};

// The module-wide objects. C++ leaves the order of static initialisation
// across files open, so they are built here, one after another, by
// ModuleAttach and torn down in reverse by ModuleDetach.
struct ModuleObjects {
  std::vector<std::unique_ptr<PropertyRegistration>> properties;
  std::vector<CommandHolders> commands;
};

ModuleObjects* g_objects = nullptr;
std::atomic<bool> g_detaching{false};
std::atomic<bool> g_unloaded{false};

// The record of steps. Only trivially destructible storage: ModuleDetach
// runs from the process entry point, after the static destructors of this
// library may already have run. Written only by ModuleAttach and
// ModuleDetach, which the loader serialises.
constexpr int kMaxSteps = 512;
constexpr std::size_t kStepLength = 64;
char g_steps[kMaxSteps][kStepLength];
int g_step_count = 0;

// Allocates nothing, for the process exit, where the heap's lock may be
// held by a thread that is gone.
void Record(const char* step) {
  if (g_step_count == kMaxSteps) return;
  std::size_t n = 0;
  for (; n + 1 < kStepLength && step[n] != '\0'; ++n) {
    g_steps[g_step_count][n] = step[n];
  }
  g_steps[g_step_count][n] = '\0';
  ++g_step_count;
}

void Record(const std::string& step) { Record(step.c_str()); }

// Command names for the record (the declarations are ASCII).
std::string Ascii(const Unit* text) {
  std::string s;
  for (; text != nullptr && *text != 0; ++text) {
    s.push_back(static_cast<char>(*text));
  }
  return s;
}

}  // namespace

void ModuleAttach() {
  if (g_objects != nullptr) return;
  g_step_count = 0;
  g_detaching = false;
  g_unloaded = false;
  ModuleObjects* objects = new ModuleObjects;
  for (const PropertyDeclaration& p : kProperties) {
    objects->properties.push_back(
        std::make_unique<PropertyRegistration>(p.key, p.text));
    Record(std::string("property ") + p.name);
  }
  for (int i = 0; i < kCommandDeclarationCount; ++i) {
    const CommandDeclaration& c = kCommandDeclarations[i];
    CommandHolders holders;
    holders.manifest = std::make_unique<ManifestRegistration>(
        c.name, c.describe, c.description);
    Record("manifest " + Ascii(c.name));
    holders.dispatch =
        std::make_unique<DispatchRegistration>(c.name, c.handler, c.async);
    Record("dispatch " + Ascii(c.name));
    objects->commands.push_back(std::move(holders));
  }
  StartMessagePump();
  Record("message pump");
  StartThreadRegistry();
  Record("thread registry");
  g_objects = objects;
}

void ModuleDetach(bool process_exit) {
  if (g_objects == nullptr) return;
  // From here on command threads deliver nothing more, and their file work
  // fails at its next block read.
  g_detaching = true;
  if (process_exit) {
    AbandonMessagePump();
    Record("abandon message pump");
    return;
  }
  TerminateCommandThreads();
  Record("terminate command threads");
  ModuleObjects* objects = g_objects;
  g_objects = nullptr;
  StopThreadRegistry();
  Record("stop thread registry");
  // Sends what is still queued.
  StopMessagePump();
  Record("stop message pump");
  for (std::size_t i = objects->commands.size(); i-- > 0;) {
    std::string name = Ascii(kCommandDeclarations[i].name);
    objects->commands[i].dispatch.reset();
    Record("release dispatch " + name);
    objects->commands[i].manifest.reset();
    Record("release manifest " + name);
  }
  objects->commands.clear();
  for (std::size_t i = objects->properties.size(); i-- > 0;) {
    objects->properties[i].reset();
    Record(std::string("release property ") + kProperties[i].name);
  }
  delete objects;
  g_unloaded = true;
}

bool ModuleDetaching() { return g_detaching.load(); }

bool ModuleUnloaded() { return g_unloaded.load(); }

bool ModuleStoppingCommands() {
  return g_detaching.load() && !g_unloaded.load();
}

std::vector<std::string> ModuleLifeRecord() {
  return std::vector<std::string>(g_steps, g_steps + g_step_count);
}

}  // namespace pellorin
