#include "plugin/properties.h"

#include "foundation/field_packet.h"
#include "foundation/string_queue.h"
#include "plugin/manifest.h"
#include "plugin/registries.h"

namespace pellorin {

namespace {

// Written by Set on a host thread and read by the sender and command threads
// without a lock; an atomic keeps every read whole.
std::atomic<std::int32_t> g_host_window{0};

PluginString FormatNumber(std::int32_t n) {
  PluginString text;
  text.Format(u"%d", n);
  return text;
}

bool IsAtolSpace(char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

}  // namespace

void RegisterProperty(const Unit* name, const Unit* text) {
  AcquireRegistries();
  PluginString* value = new PluginString(text);
  PluginString key(name);
  key.MakeUpper();
  TextTable& table = *Registries().properties;
  TableLock<TextTable> lock(table);
  table.Replace(key, value);
}

PropertyRegistration::~PropertyRegistration() { ReleaseRegistries(); }

PluginString GetProperty(const Unit* name, const Unit* default_text,
                         std::int32_t* status) {
  std::int32_t result_status = 1;
  PluginString text;
  bool found = false;
  if (TextTable* table = Registries().properties) {
    PluginString key(name);
    key.MakeUpper();
    TableLock<TextTable> lock(*table);
    TextTable::Entry* entry = table->Lookup(key);
    if (entry != nullptr && entry->value != nullptr) {
      text = *entry->value;
      found = true;
    }
  }
  if (found) {
    result_status = 0;
  } else {
    PluginString key(name);
    if (key.CompareNoCase(u"Plugin_Window") == 0) {
      result_status = HostWindow();
      text = FormatNumber(result_status);
    } else if (key.CompareNoCase(u"Plugin_Aliases") == 0) {
      BuildAliasList(text);
      result_status = 0;
    } else {
      text = PluginString(default_text);
      result_status = 1;
    }
  }
  if (status != nullptr) *status = result_status;
  return text;
}

std::int32_t HostWindow() { return g_host_window.load(); }

void SetHostWindow(std::int32_t handle) { g_host_window.store(handle); }

std::int32_t ReadAtol(const PluginString& text) {
  // The whole ANSI form is read, however long: no fixed buffer to overrun.
  PluginString copy(text);
  const char* p = copy.ToNarrow();
  const char* end = p + copy.NarrowLength();
  while (p < end && IsAtolSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // Unsigned arithmetic wraps modulo 2^32, as the runtime's atol does.
  std::uint32_t value = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    ++p;
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

void SetMonikers(const PluginString& packet) {
  TextTable* table = Registries().monikers;
  if (table == nullptr) return;
  StringQueue fields;
  ReadFieldPacket(packet, 0, fields);
  while (!fields.IsEmpty()) {
    PluginString name = fields.PopFront();
    PluginString path = fields.PopFront();  // empty when the list ran out
    if (name.IsEmpty()) continue;
    PluginString* value = new PluginString(path);
    TableLock<TextTable> lock(*table);
    // A replaced path stays alive: an expansion may still be using it.
    table->Replace(name, value);
  }
}

}  // namespace pellorin
