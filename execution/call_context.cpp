/*
 * Keeps a command call's parameters in a table keyed by trimmed upper-case names, and answers
 * lookups from it with a registered default as fallback. Results go back by naming a parameter
 * whose value is the host's variable, and values are delivered to the host window. The return code
 * goes into sync_result_ when it is set, and otherwise is sent as text under result_name.
 */
#include "execution/call_context.h"

#include "execution/delivery_gate.h"
#include "plugin/catalogue.h"
#include "plugin/properties.h"

namespace pellorin {

namespace {

// The table's deleter for the PluginString values it owns.
void DeleteText(PluginString* s) { delete s; }

PluginString NormalisedName(PluginString name) {
  name.Trim();
  name.MakeUpper();
  return name;
}

}  // namespace

// Only the call's own threads lock the parameters, and a terminated command
// leaves its context behind unused: the light mutex is enough.
CallData::CallData()
    : parameters(kBlockSize, DeleteText, platform::MutexKind::kLight) {}

CallContext::CallContext() : data_(new CallData) {}

CallContext::~CallContext() { delete data_; }

void CallContext::AddParam(const PluginString& name,
                           const PluginString& value) {
  // Trimming and upper-casing make " path " and "PATH" the same key.
  const PluginString key = NormalisedName(name);
  TableLock<decltype(data_->parameters)> lock(data_->parameters);
  PluginString*& slot = data_->parameters.FindOrInsert(key);
  if (slot != nullptr) {
    *slot = value;  // a name given twice keeps its last value
  } else {
    slot = new PluginString(value);
  }
}

const PluginString* CallContext::FindParam(const Unit* name) {
  const PluginString key = NormalisedName(name);
  {
    TableLock<decltype(data_->parameters)> lock(data_->parameters);
    // A value given in the call wins over any default.
    if (auto* entry = data_->parameters.Lookup(key)) return entry->value;
  }
  if (data_->registration != nullptr) {
    for (const PointerList::Node* n =
             data_->registration->Descriptor().parameters.Head();
         n != nullptr; n = n->next) {
      const auto* p = static_cast<const ParameterDescriptor*>(n->value);
      if (p->name.CompareNoCase(key) != 0) continue;
      // Only a descriptor of type 0 with hasDefault set supplies default_text; the first name
      // match ends the search either way.
      if (p->type == 0 && p->hasDefault == 1) return &p->default_text;
      break;
    }
  }
  return nullptr;
}

const Unit* CallContext::GetParam(const Unit* name, std::int32_t* missing) {
  const PluginString* value = FindParam(name);
  // missing becomes 1 when neither a value nor a default was found.
  if (missing != nullptr) *missing = value == nullptr ? 1 : 0;
  return value == nullptr ? nullptr : value->Text();
}

PluginString CallContext::GetParamText(const Unit* name) {
  const PluginString* value = FindParam(name);
  return value == nullptr ? PluginString() : *value;
}

void CallContext::SetResult(const Unit* name, const PluginString& value) {
  // Upper-cased but not trimmed: " result" names no parameter.
  PluginString key(name);
  key.MakeUpper();
  PluginString variable;
  {
    TableLock<decltype(data_->parameters)> lock(data_->parameters);
    auto* entry = data_->parameters.Lookup(key);
    // No parameter of that name: nothing is sent.
    if (entry == nullptr) return;
    // The value is copied so that the lock is released before PostValue delivers it.
    variable = *entry->value;
  }
  PostValue(variable, value);
}

void CallContext::PostValue(const PluginString& name,
                            const PluginString& value) {
  // An empty variable name sends nothing.
  if (name.IsEmpty()) return;
  DeliverValue(static_cast<std::uint32_t>(HostWindow()), name, value,
               data_->collector);
}

void CallContext::PostReturnCode(std::int32_t code) {
  // For a synchronous call the code is stored only when the gate opens, and no message is sent.
  if (sync_result_ != nullptr) {
    DeliveryGate gate;
    if (gate.Open()) *sync_result_ = code;
    return;
  }
  PluginString text;
  // The code goes out as decimal text, -1 as "-1", under the variable that result_name holds.
  text.Format(u"%d", code);
  PostValue(data_->result_name, text);
}

}  // namespace pellorin
