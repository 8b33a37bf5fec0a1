/*
 * Builds and queries the command catalogue kept in the shared registries. A ManifestRegistration
 * fills a CommandDescriptor, lets the describing function add parameters and errors, then puts
 * itself into ManifestTable under the upper-cased name; a DispatchRegistration stores a copy of
 * its CommandEntry in DispatchTable. Each registration calls AcquireRegistries on construction and
 * ReleaseRegistries on destruction. The lookups return nothing when a table is absent and hold a
 * table's lock only while they read it.
 */
#include "plugin/catalogue.h"

#include "plugin/registries.h"

namespace pellorin {

namespace {

// Command and parameter names are stored with their first character
// lower-cased; the rest stays as registered.
PluginString LowerFirst(const Unit* text) {
  PluginString name(text);
  if (!name.IsEmpty()) {
    // E.g. "GetValue" becomes "getValue": the first character is lower-cased on its own and
    // written back; an empty name stays empty.
    PluginString first = name.Left(1);
    first.MakeLower();
    name.SetAt(0, first.GetAt(0));
  }
  return name;
}

PluginString UpperKey(const Unit* text) {
  // Not trimmed, unlike the dispatch key, so surrounding spaces make a different manifest key.
  PluginString key(text);
  key.MakeUpper();
  return key;
}

}  // namespace

CommandDescriptor::~CommandDescriptor() {
  for (const PointerList::Node* n = parameters.Head(); n != nullptr;
       n = n->next) {
    // The lists hold untyped pointers, so each is cast back to its descriptor type before it is
    // deleted.
    delete static_cast<ParameterDescriptor*>(n->value);
  }
  for (const PointerList::Node* n = errors.Head(); n != nullptr; n = n->next) {
    delete static_cast<ErrorDescriptor*>(n->value);
  }
}

ManifestRegistration::ManifestRegistration(const Unit* name,
                                           DescribingFunction describe,
                                           const Unit* description) {
  // Taken before Registries().manifests is used; given back at the end of the destructor.
  AcquireRegistries();
  descriptor_ = new CommandDescriptor;
  descriptor_->name = LowerFirst(name);
  descriptor_->description = PluginString(description);
  // The describing function runs with no table lock held.
  if (describe != nullptr) describe(*this);
  PluginString key = UpperKey(name);
  ManifestTable& table = *Registries().manifests;
  TableLock<ManifestTable> lock(table);
  // A later registration of the same name overwrites this entry; the earlier one's destructor then
  // finds another pointer there and leaves the entry alone.
  table.FindOrInsert(key) = this;
}

ManifestRegistration::~ManifestRegistration() {
  // The table does not own registrations; an entry still pointing here would
  // dangle while other holders keep the tables alive. (Upper-casing the
  // stored name gives the key: only its first character differs.)
  ManifestTable* table = Registries().manifests;
  if (table != nullptr) {
    PluginString key = UpperKey(descriptor_->name.Text());
    TableLock<ManifestTable> lock(*table);
    ManifestTable::Entry* entry = table->Lookup(key);
    if (entry != nullptr && entry->value == this) table->Remove(key);
  }
  // Deleted only after the entry is removed, so the table never points at a registration whose
  // descriptor is gone.
  delete descriptor_;
  ReleaseRegistries();
}

std::int32_t ManifestRegistration::AddParameter(
    const Unit* name, const Unit* description, std::int32_t filespec,
    std::int32_t type, std::int32_t hasDefault, const Unit* default_text,
    const Unit* values) {
  ParameterDescriptor* p = new ParameterDescriptor{descriptor_,
                                                   LowerFirst(name),
                                                   PluginString(description),
                                                   filespec,
                                                   type,
                                                   hasDefault,
                                                   PluginString(default_text),
                                                   PluginString(values)};
  return descriptor_->parameters.AddTail(p);
}

std::int32_t ManifestRegistration::AddError(std::int32_t code,
                                            const Unit* description) {
  ErrorDescriptor* e =
      new ErrorDescriptor{descriptor_, code, PluginString(description)};
  ErrorTextTable& table = *Registries().error_texts;
  {
    TableLock<ErrorTextTable> lock(table);
    // Keyed by code alone across all commands: when two commands declare the same code, the later
    // description stays; a code of -1 becomes the key 4294967295.
    table.Replace(static_cast<std::uint32_t>(code),
                  new PluginString(description));
  }
  // The table lock is already released here; the descriptor's own list is appended to without it.
  return descriptor_->errors.AddTail(e);
}

DispatchRegistration::DispatchRegistration(const Unit* name,
                                           CommandHandler handler,
                                           std::int32_t async) {
  AcquireRegistries();
  PluginString key(name);
  // Trimmed as well as upper-cased, as FindCommandEntry does, so " Foo " and "FOO" reach the same
  // entry; the stored name keeps the untrimmed text.
  key.Trim();
  key.MakeUpper();
  CommandEntry entry;
  entry.name = LowerFirst(name);
  entry.handler = handler;
  entry.async = async;
  DispatchTable& table = *Registries().dispatch;
  TableLock<DispatchTable> lock(table);
  table.Store(key, entry);
}

DispatchRegistration::~DispatchRegistration() { ReleaseRegistries(); }

bool FindCommandEntry(const PluginString& name, CommandEntry* out) {
  DispatchTable* table = Registries().dispatch;
  if (table == nullptr) return false;
  PluginString key(name);
  key.Trim();
  key.MakeUpper();
  TableLock<DispatchTable> lock(*table);
  DispatchTable::Entry* entry = table->Lookup(key);
  if (entry == nullptr) return false;
  // out may be null when only presence matters.
  if (out != nullptr) *out = entry->value;
  return true;
}

ManifestRegistration* FindManifestRegistration(const PluginString& name) {
  ManifestTable* table = Registries().manifests;
  if (table == nullptr) return nullptr;
  PluginString key(name);
  key.MakeUpper();
  TableLock<ManifestTable> lock(*table);
  ManifestTable::Entry* entry = table->Lookup(key);
  return entry == nullptr ? nullptr : entry->value;
}

PluginString LookupAttribute(const Unit* name, const Unit* default_text,
                             std::int32_t* not_found) {
  TextTable* table = Registries().attributes;
  if (table != nullptr) {
    PluginString key = UpperKey(name);
    TableLock<TextTable> lock(*table);
    TextTable::Entry* entry = table->Lookup(key);
    // A null stored text counts as not found, the same as a missing table or key: *not_found
    // becomes 1 and default_text comes back.
    if (entry != nullptr && entry->value != nullptr) {
      if (not_found != nullptr) *not_found = 0;
      return *entry->value;
    }
  }
  if (not_found != nullptr) *not_found = 1;
  return PluginString(default_text);
}

}  // namespace pellorin
