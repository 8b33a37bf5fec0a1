// Request parsing and dispatch: from the request text to a started command
// thread, and for a synchronous call back to a result string.
#include "execution/dispatch.h"

#include <memory>
#include <utility>
#include <vector>

#include "execution/command_thread.h"
#include "execution/host_messaging.h"
#include "foundation/field_packet.h"
#include "foundation/string_queue.h"
#include "platform/sys_string.h"
#include "platform/thread.h"
#include "plugin/catalogue.h"
#include "plugin/manifest.h"
#include "plugin/registries.h"

namespace pellorin {

namespace {

using ParameterTable = KeyedTable<PluginString, PluginString*>;

// The instance named by the (normalised) name; false when it is not loaded.
bool FindInstance(const PluginString& name, PluginInstance** instance) {
  InstanceTable* table = Registries().instances;
  if (table == nullptr) return false;
  TableLock<InstanceTable> lock(*table);
  auto* entry = table->Lookup(name);
  if (entry == nullptr) return false;
  *instance = entry->value;
  return true;
}

// Visits the parameters one locked step at a time, so the moniker table's
// lock is never taken while the parameter table's is held. Until the command
// thread starts no other thread uses the table: an entry reached by a step
// stays valid, and its value is rewritten in place.
void ExpandFileParameters(CallContext& context,
                          const CommandDescriptor& descriptor) {
  auto& params = context.Data().parameters;
  ParameterTable::Position pos;
  {
    TableLock<ParameterTable> lock(params);
    pos = params.StartPosition();
  }
  for (;;) {
    ParameterTable::Entry* entry;
    {
      TableLock<ParameterTable> lock(params);
      entry = params.GetNext(&pos);
    }
    if (entry == nullptr) return;
    if (IsFilespec(descriptor, entry->key) == 0) continue;
    PluginString expanded = ExpandFilespec(*entry->value);
    TableLock<ParameterTable> lock(params);
    *entry->value = std::move(expanded);
  }
}

// A framework error's trace line: who (the export, or the request's
// instance and command as it gave them), then why. Only the failing paths
// build it, so a call that succeeds costs nothing more.
void TraceDispatchError(const PluginString& who, const char* why,
                        const PluginString& detail = PluginString(),
                        const char* after = "") {
  PluginString line = who;
  line.Append(": ");
  line.Append(why);
  line.Append(detail);
  line.Append(after);
  TraceText(line, PluginString());
}

// The instance name, or "instance.command", as the request wrote them
// (blanks around each dropped). The dispatch upper-cases its own copies in
// place, so the failing paths parse the request again: a call that
// succeeds copies nothing for a line it does not send.
PluginString NamedInRequest(const PluginString& request, bool with_command) {
  CallContext scratch;
  PluginString instance;
  PluginString command;
  ParseRequest(request, instance, command, scratch);
  instance.Trim();
  if (!with_command) return instance;
  command.Trim();
  return instance + u"." + command;
}

}  // namespace

void ParseRequest(const PluginString& request, PluginString& instance_name,
                  PluginString& command_name, CallContext& context) {
  const Unit* s = request.Text();
  const std::int32_t n = request.Length();
  std::int32_t i = 0;
  while (i < n && IsWhiteSpace(s[i])) ++i;
  std::int32_t start = i;
  while (i < n && s[i] != u'.' && s[i] != 0) ++i;
  instance_name.Append(s + start, i - start);
  if (i < n && s[i] == u'.') ++i;
  start = i;
  while (i < n && s[i] != u',' && s[i] != 0) ++i;
  command_name.Append(s + start, i - start);
  // A NUL unit ends the request: the packet then reads as empty.
  if (i < n && s[i] == 0) return;
  if (i < n && s[i] == u',') ++i;
  while (i < n && IsWhiteSpace(s[i])) ++i;

  StringQueue strings;
  ReadFieldPacket(request, i, strings);
  context.Data().result_name = strings.PopFront();
  while (!strings.IsEmpty()) {
    const PluginString name = strings.PopFront();
    const PluginString value = strings.PopFront();  // empty when none is left
    context.AddParam(name, value);
  }
}

std::int32_t IsFilespec(const CommandDescriptor& descriptor,
                        const PluginString& name) {
  for (const PointerList::Node* n = descriptor.parameters.Head(); n != nullptr;
       n = n->next) {
    const auto* p = static_cast<const ParameterDescriptor*>(n->value);
    if (p->name.CompareNoCase(name) == 0) return p->filespec;
  }
  return 0;
}

PluginString ExpandFilespec(const PluginString& value) {
  TextTable* monikers = Registries().monikers;
  if (monikers == nullptr) return value;
  // A copy of the names in iteration order; each path is then taken under
  // the lock one entry at a time.
  const std::vector<PluginString> names = monikers->SnapshotKeys();
  for (const PluginString& name : names) {
    const std::int32_t length = name.Length();
    if (value.Length() < length) continue;
    if (value.Left(length).CompareNoCase(name) != 0) continue;
    PluginString path;
    {
      TableLock<TextTable> lock(*monikers);
      auto* entry = monikers->Lookup(name);
      if (entry == nullptr) continue;
      path = *entry->value;
    }
    const PluginString rest = value.Mid(length);
    const bool path_ends_with_slash =
        path.Length() > 0 && path.GetAt(path.Length() - 1) == u'\\';
    const bool rest_starts_with_slash =
        rest.Length() > 0 && rest.GetAt(0) == u'\\';
    if (!path_ends_with_slash && !rest_starts_with_slash) path.Append(u'\\');
    path.Append(rest);
    return path;
  }
  return value;
}

PluginString PackResults(ResultCollector& collector) {
  // Local to this call: no other thread ever sees it.
  KeyedTable<PluginString, std::int32_t> written(kBlockSize, nullptr,
                                                 platform::MutexKind::kLight);
  PluginString pairs;
  std::int32_t count = 0;
  const std::vector<ResultCollector::Pair> delivered = collector.TakeAll();
  // Newest first: an older value of a name already written is dropped.
  for (auto pair = delivered.rbegin(); pair != delivered.rend(); ++pair) {
    if (written.Lookup(pair->first) == nullptr) {
      ++count;
      AppendPacketString(pairs, pair->first);
      AppendPacketString(pairs, pair->second);
      written.Store(pair->first, 1);
    }
  }
  PluginString result;
  result.Format(u"%010d", count * 2);
  result.Append(pairs);
  return result;
}

std::int32_t DispatchRequest(platform::SysString request,
                             std::int32_t* sync_result,
                             platform::SysString* result_string) {
  // DispatchSync always passes its integer: such a call is synchronous even
  // without a result-string reference, so that nothing writes into its frame
  // after it has returned.
  const bool synchronous = sync_result != nullptr || result_string != nullptr;
  const Unit* const export_name = synchronous ? u"DispatchSync" : u"Dispatch";
  if (request == nullptr) {
    // Named no instance, like an empty request; with no result name to send
    // the code to, Dispatch returns it.
    TraceDispatchError(export_name, "no request (a null string)");
    if (sync_result != nullptr) *sync_result = ERR_NO_SUCH_ALIAS;
    return ERR_NO_SUCH_ALIAS;
  }

  auto context = std::make_unique<CallContext>();
  context->SetSyncResult(sync_result);
  PluginString instance_name;
  PluginString command_name;
  const PluginString text(request,
                          static_cast<int>(platform::SysLength(request)));
  ParseRequest(text, instance_name, command_name, *context);
  instance_name.Trim();
  instance_name.MakeUpper();

  PluginInstance* instance = nullptr;
  if (!FindInstance(instance_name, &instance)) {
    TraceDispatchError(export_name, "no instance is loaded as \"",
                       NamedInRequest(text, false), "\"");
    context->PostReturnCode(ERR_NO_SUCH_ALIAS);
    return 0;
  }
  command_name.Trim();
  command_name.MakeUpper();
  CommandEntry entry;
  if (!FindCommandEntry(command_name, &entry)) {
    PluginString commands;
    BuildCommandList(commands);
    TraceDispatchError(NamedInRequest(text, true),
                       "no such command; the instance has ", commands);
    context->PostReturnCode(ERR_NO_SUCH_COMMAND);
    return 0;
  }
  if (synchronous && entry.async != 0) {
    TraceDispatchError(NamedInRequest(text, true),
                       "the command can only be called through Dispatch");
    context->PostReturnCode(ERR_ASYNC_ONLY);
    return 0;
  }
  context->Data().command_name = std::move(entry.name);
  ManifestRegistration* registration = FindManifestRegistration(command_name);
  context->Data().registration = registration;
  if (registration != nullptr) {
    ExpandFileParameters(*context, registration->Descriptor());
  }

  platform::Handle semaphore = nullptr;
  ResultCollector* collector = nullptr;
  if (synchronous) {
    semaphore = platform::NewSemaphore(0, 1);
    if (semaphore == nullptr) {
      PluginString error;
      error.Format(u"%u)", static_cast<unsigned>(platform::LastError()));
      TraceDispatchError(NamedInRequest(text, true),
                         "no semaphore for the wait could be made (error ",
                         error);
      // Without its semaphore the caller could not wait for the thread:
      // reported like a thread that could not be started.
      context->PostReturnCode(ERR_RESOURCE);
      context.reset();
      if (result_string != nullptr) {
        platform::SysFree(*result_string);
        *result_string = PluginString("0000000000").Detach();  // no pairs
      }
      return ERR_RESOURCE;
    }
    // Filled by the command thread and read by this one once it is done;
    // if the command is terminated, this caller is never released anyway.
    collector = new ResultCollector(platform::MutexKind::kLight);
    context->Data().collector = collector;
  }

  auto* record =
      new CommandThread{entry.handler, instance, context.release(), semaphore};
  const int started = StartCommandThread(record);  // owns the context now

  if (synchronous) {
    platform::WaitForSingleObject(semaphore, platform::kInfinite);
    platform::CloseHandle(semaphore);
    PluginString packed = PackResults(*collector);
    if (result_string != nullptr) {
      platform::SysFree(*result_string);
      *result_string = packed.Detach();
    }
    delete collector;
  }
  return started != 0 ? 0 : ERR_RESOURCE;
}

}  // namespace pellorin
