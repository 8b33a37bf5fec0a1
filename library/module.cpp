#include "library/module.h"

#include <atomic>
#include <memory>
#include <string>

#include "execution/command_thread.h"
#include "execution/delivery_gate.h"
#include "execution/host_messaging.h"
#include "plugin/catalogue.h"
#include "platform/file.h"
#include "plugin/properties.h"
#include "pellorin.h"

// Plugin_Version is the major number of the one version (pellorin.h has it
// from the top CMakeLists.txt), as text.
#define PELLORIN_TEXT_OF(x) #x
#define PELLORIN_TEXT(x) PELLORIN_TEXT_OF(x)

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
    {"Plugin_Version", u"Plugin_Version",
     u"" PELLORIN_TEXT(PELLORIN_VERSION_MAJOR)},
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
  CommandTable table;
  std::vector<CommandHolders> commands;
};

ModuleObjects* g_objects = nullptr;

#ifdef PELLORIN_TESTING
// The record of steps, kept by the test build only. Only trivially
// destructible storage: ModuleDetach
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

#define RECORD_STEP(step) Record(step)
#else
#define RECORD_STEP(step) ((void)0)
#endif


}  // namespace

void ModuleAttach(const CommandTable& table) {
  if (g_objects != nullptr) return;
#ifdef PELLORIN_TESTING
  g_step_count = 0;
#endif
  platform::PrepareFileServices();
  OpenDeliveries();
  ModuleObjects* objects = new ModuleObjects;
  for (const PropertyDeclaration& p : kProperties) {
    objects->properties.push_back(
        std::make_unique<PropertyRegistration>(p.key, p.text));
    RECORD_STEP(std::string("property ") + p.name);
  }
  objects->table = table;
  for (int i = 0; i < table.count; ++i) {
    const CommandDeclaration& c = table.declarations[i];
    CommandHolders holders;
    holders.manifest = std::make_unique<ManifestRegistration>(
        c.name, c.describe, c.description);
    RECORD_STEP("manifest " + Ascii(c.name));
    holders.dispatch =
        std::make_unique<DispatchRegistration>(c.name, c.handler, c.async);
    RECORD_STEP("dispatch " + Ascii(c.name));
    objects->commands.push_back(std::move(holders));
  }
  StartMessagePump();
  RECORD_STEP("message pump");
  StartThreadRegistry();
  RECORD_STEP("thread registry");
  g_objects = objects;
}

void ModuleDetach(bool process_exit) {
  if (g_objects == nullptr) return;
  // From here on command threads deliver nothing more, and their file work
  // fails at its next block read.
  CloseDeliveries();
  if (process_exit) {
    AbandonMessagePump();
    RECORD_STEP("abandon message pump");
    return;
  }
  TerminateCommandThreads();
  RECORD_STEP("terminate command threads");
  ModuleObjects* objects = g_objects;
  g_objects = nullptr;
  StopThreadRegistry();
  RECORD_STEP("stop thread registry");
  // Sends what is still queued.
  StopMessagePump();
  RECORD_STEP("stop message pump");
  for (std::size_t i = objects->commands.size(); i-- > 0;) {
    objects->commands[i].dispatch.reset();
    RECORD_STEP("release dispatch " + Ascii(objects->table.declarations[i].name));
    objects->commands[i].manifest.reset();
    RECORD_STEP("release manifest " + Ascii(objects->table.declarations[i].name));
  }
  objects->commands.clear();
  for (std::size_t i = objects->properties.size(); i-- > 0;) {
    objects->properties[i].reset();
    RECORD_STEP(std::string("release property ") + kProperties[i].name);
  }
  delete objects;
  MarkUnloaded();
}

#ifdef PELLORIN_TESTING
std::vector<std::string> ModuleLifeRecord() {
  return std::vector<std::string>(g_steps, g_steps + g_step_count);
}
#endif

}  // namespace pellorin
