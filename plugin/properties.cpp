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

namespace {

// The number atol would read, as far as its digits go; false once it leaves
// -2^32..2^32 (a wrapped number has lost its digits).
struct AtolNumber {
  bool negative = false;
  std::uint32_t low = 0;  // the value modulo 2^32, as atol keeps it
  bool beyond = false;    // the magnitude passed 2^32 - 1
};

AtolNumber ReadAtolNumber(const PluginString& text) {
  // The whole ANSI form is read, however long: no fixed buffer to overrun.
  PluginString copy(text);
  const char* p = copy.ToNarrow();
  const char* end = p + copy.NarrowLength();
  while (p < end && IsAtolSpace(*p)) ++p;
  AtolNumber n;
  if (p < end && (*p == '+' || *p == '-')) {
    n.negative = *p == '-';
    ++p;
  }
  std::uint64_t magnitude = 0;
  // Unsigned arithmetic wraps modulo 2^32, as the runtime's atol does.
  while (p < end && *p >= '0' && *p <= '9') {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    n.low = n.low * 10u + digit;
    if (!n.beyond) {
      magnitude = magnitude * 10u + digit;
      n.beyond = magnitude > 0xFFFFFFFFull;
    }
    ++p;
  }
  if (n.negative) {
    n.beyond = n.beyond || magnitude > 0x80000000ull;
    n.low = 0u - n.low;
  }
  return n;
}

}  // namespace

std::int32_t ReadAtol(const PluginString& text) {
  return static_cast<std::int32_t>(ReadAtolNumber(text).low);
}

bool SetHostWindowText(const PluginString& text) {
  const AtolNumber n = ReadAtolNumber(text);
  if (n.beyond) return false;
  SetHostWindow(static_cast<std::int32_t>(n.low));
  return true;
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
