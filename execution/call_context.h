// CallContext: one command call's parameters and the routing of its results.
#pragma once
#include <cstdint>

#include "execution/host_messaging.h"
#include "foundation/keyed_table.h"
#include "foundation/plugin_string.h"

namespace pellorin {

class ManifestRegistration;

struct CallData {
  CallData();
  KeyedTable<PluginString, PluginString*> parameters;  // owned values
  PluginString result_name;
  ManifestRegistration* registration = nullptr;
  // The command as the catalogue spells it, for the line of a failure.
  PluginString command_name;
  ResultCollector* collector = nullptr;
};

class CallContext {
 public:
  CallContext();
  ~CallContext();
  CallContext(const CallContext&) = delete;
  CallContext& operator=(const CallContext&) = delete;

  void AddParam(const PluginString& name, const PluginString& value);
  // The value's text (valid while the context lives), the declared default,
  // or null; *missing (if given) 0 or 1.
  const Unit* GetParam(const Unit* name, std::int32_t* missing = nullptr);
  // The same value whole, NUL units included (GetParam's text ends at the
  // first); the empty text where GetParam gives null.
  PluginString GetParamText(const Unit* name);
  void SetResult(const Unit* name, const PluginString& value);
  void PostValue(const PluginString& name, const PluginString& value);
  void PostReturnCode(std::int32_t code);

  CallData& Data() { return *data_; }
  void SetSyncResult(std::int32_t* sync_result) { sync_result_ = sync_result; }
  std::int32_t* SyncResult() const { return sync_result_; }

 private:
  // The stored value or the declared default; null when there is neither.
  const PluginString* FindParam(const Unit* name);

  CallData* data_;
  std::int32_t* sync_result_ = nullptr;
};

}  // namespace pellorin
