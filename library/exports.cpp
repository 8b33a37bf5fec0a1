// The six exports. Get answers the live numbers here, at the top, where
// the command threads and the message pump below are both in reach.
#include <new>

#include "execution/command_thread.h"
#include "execution/dispatch.h"
#include "execution/host_messaging.h"
#include "foundation/plugin_string.h"
#include "pellorin.h"
#include "platform/sys_string.h"
#include "platform/thread.h"
#include "plugin/com_balance.h"
#include "plugin/instance.h"
#include "plugin/manifest.h"
#include "plugin/properties.h"
#include "plugin/registries.h"

using pellorin::InstanceTable;
using pellorin::PluginInstance;
using pellorin::PluginString;
using pellorin::TableLock;

namespace {

// Instance names match after trimming and folding A-Z.
PluginString InstanceKey(const platform::Unit* name) {
  PluginString key(name);
  key.Trim();
  key.MakeUpper();
  return key;
}

// -6 from an export whose own work threw: one line says what failed, if a
// line can still be made.
void TraceExportFailure(const char* export_name, const char* what) {
  try {
    PluginString line(export_name);
    line.Append(": ");
    line.Append(what);
    pellorin::TraceText(line, PluginString());
    pellorin::StartMessageSenderIfQueued();
  } catch (...) {
  }
}

}  // namespace

extern "C" {

std::int32_t PELLORIN_CALL OnLoad(const platform::Unit* name) {
  InstanceTable* table = pellorin::Registries().instances;
  if (table == nullptr) return 1;  // not (or no longer) initialised
  PluginString key = InstanceKey(name);
  bool existed = false;
  PluginInstance* old = nullptr;
  {
    TableLock<InstanceTable> lock(*table);
    if (InstanceTable::Entry* entry = table->Lookup(key)) {
      existed = true;
      old = entry->value;
    }
  }
  if (existed) {
    // Reloading a name replaces its instance; COM is not initialised again.
    {
      TableLock<InstanceTable> lock(*table);
      table->Remove(key);
    }
    pellorin::DestroyInstance(old);
  } else {
    std::int32_t count;
    {
      TableLock<InstanceTable> lock(*table);
      count = table->Count();
    }
    if (count >= pellorin::MaxInstances()) return 1;
    pellorin::InitialiseComFor(key);
  }
  PluginInstance* instance = pellorin::CreateInstance(PluginString(name));
  {
    TableLock<InstanceTable> lock(*table);
    table->FindOrInsert(key) = instance;
  }
  return 0;
}

std::int32_t PELLORIN_CALL OnUnload(const platform::Unit* name) {
  InstanceTable* table = pellorin::Registries().instances;
  if (table == nullptr) return 1;
  PluginString key = InstanceKey(name);
  PluginInstance* instance;
  {
    TableLock<InstanceTable> lock(*table);
    InstanceTable::Entry* entry = table->Lookup(key);
    if (entry == nullptr) return 1;
    instance = entry->value;
    table->Remove(key);
  }
  pellorin::DestroyInstance(instance);
  // Only what OnLoad's initialisation owes, and only on its thread.
  pellorin::BalanceComFor(key);
  return 0;
}

std::int32_t PELLORIN_CALL Get(const platform::Unit* name,
                               platform::SysString* result) {
  PluginString key(name);
  PluginString text;
  std::int32_t status = 1;
  if (key.CompareNoCase(u"Plugin_Commands") == 0) {
    pellorin::BuildCommandList(text);
    status = 0;
  } else if (key.CompareNoCase(u"Plugin_Manifest") == 0) {
    pellorin::BuildManifest(text);
    status = 0;
  } else if (key.CompareNoCase(u"Plugin_Aliases") == 0) {
    pellorin::BuildAliasList(text);
    status = 0;
  } else if (key.CompareNoCase(u"Min_Tarvex_Ver") == 0) {
    text = "03.01.0000";
    status = 0;
  } else if (key.CompareNoCase(u"Plugin_Commands_Pending") == 0) {
    status = pellorin::PendingCommandCount();
    text.Format(u"%d", status);
  } else if (key.CompareNoCase(u"Plugin_Messages_Pending") == 0) {
    status = pellorin::PendingMessageCount();
    text.Format(u"%d", status);
  } else {
    text = pellorin::GetProperty(key.Text(), u"", &status);
  }
  // Without a variable there is nowhere to put the text; nothing is freed.
  if (result == nullptr) return status;
  platform::SysFree(*result);
  *result = text.Detach();
  return status;
}

std::int32_t PELLORIN_CALL Set(const platform::Unit* name,
                               const platform::Unit* value) {
  PluginString key(name);
  if (key.CompareNoCase(u"Plugin_Window") == 0) {
    // A number that no handle has is refused; the old window stays.
    return pellorin::SetHostWindowText(PluginString(value)) ? 0 : 1;
  }
  if (key.CompareNoCase(u"Plugin_Moniker") == 0) {
    pellorin::SetMonikers(PluginString(value));
    return 0;
  }
  return 1;
}

// The sender of the message pump starts here, on the host's thread: an
// asynchronous call's results go through it, and so do the trace lines of a
// synchronous call whose thread could not start at once. It starts after
// the command's thread, so that failing thread creations meet the command
// first, as they did when the sender started at load.
std::int32_t PELLORIN_CALL Dispatch(platform::SysString request) {
  try {
    const std::int32_t code =
        pellorin::DispatchRequest(request, nullptr, nullptr);
    pellorin::StartMessageSender();
    return code;
  } catch (const std::bad_alloc&) {
    TraceExportFailure("Dispatch", "ran out of memory");
  } catch (...) {
    TraceExportFailure("Dispatch", "failed with an unexpected exception");
  }
  return pellorin::ERR_RESOURCE;  // nothing may cross the export boundary
}

std::int32_t PELLORIN_CALL DispatchSync(platform::SysString request,
                                        platform::SysString* result) {
  std::int32_t code = 0;
  try {
    pellorin::DispatchRequest(request, &code, result);
    pellorin::StartMessageSenderIfQueued();
  } catch (const std::bad_alloc&) {
    TraceExportFailure("DispatchSync", "ran out of memory");
    return pellorin::ERR_RESOURCE;
  } catch (...) {
    TraceExportFailure("DispatchSync", "failed with an unexpected exception");
    return pellorin::ERR_RESOURCE;
  }
  return code;
}

}  // extern "C"
