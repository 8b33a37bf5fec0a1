/*
 * Builds three texts from the shared tables: a comma-separated command list, a comma-separated
 * alias list and an XML manifest. The manifest writes the declared error codes, then the framework
 * codes, then one element per dispatch entry, filled from a ManifestRegistration's descriptor when
 * one is found under the trimmed name. Each table walk takes the lock for one step and copies out
 * what it needs, so no lock is held while text is appended. XmlEscape and PercentEncode write each
 * non-ASCII unit as its UTF-8 bytes, one byte per output unit.
 */
#include "plugin/manifest.h"

#include <algorithm>
#include <vector>

#include "plugin/catalogue.h"
#include "plugin/framework_codes.h"
#include "plugin/properties.h"
#include "plugin/registries.h"

namespace pellorin {

namespace {

// The UTF-8 form of one code unit (surrogates are encoded one by one).
int Utf8Bytes(Unit c, unsigned char bytes[3]) {
  // Example: U+00E9 is above 0x7F and at most 0x7FF, so it takes two bytes, 0xC0 + 3 = 0xC3 and
  // 0x80 + 0x29 = 0xA9.
  if (c <= 0x7F) {
    bytes[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c <= 0x7FF) {
    bytes[0] = static_cast<unsigned char>(0xC0 + (c >> 6));
    bytes[1] = static_cast<unsigned char>(0x80 + (c & 0x3F));
    return 2;
  }
  // Units from 0x800 up take three bytes; for example, U+20AC gives E2 82 AC.
  bytes[0] = static_cast<unsigned char>(0xE0 + (c >> 12));
  bytes[1] = static_cast<unsigned char>(0x80 + ((c >> 6) & 0x3F));
  bytes[2] = static_cast<unsigned char>(0x80 + (c & 0x3F));
  return 3;
}

PluginString Number(std::int32_t n) {
  PluginString text;
  text.Format(u"%d", n);
  return text;
}

// The description is percent-encoded, so a quote or an ampersand in it cannot end the attribute.
void AppendErrorLine(PluginString& out, std::int32_t code,
                     const PluginString& text) {
  out.Append("      <error code=\"");
  out.Append(Number(code));
  out.Append("\" description=\"");
  out.Append(PercentEncode(text));
  out.Append("\"/>\n");
}

// Walks ErrorTextTable one locked step at a time; entries are never removed
// after loading, so the position stays valid between steps.
void AppendDeclaredErrors(PluginString& out) {
  // A null table writes no declared errors, and BuildManifest still adds the framework codes after
  // this.
  ErrorTextTable* table = Registries().error_texts;
  if (table == nullptr) return;
  ErrorTextTable::Position pos;
  {
    TableLock<ErrorTextTable> lock(*table);
    pos = table->StartPosition();
  }
  while (true) {
    std::int32_t code;
    PluginString text;
    {
      TableLock<ErrorTextTable> lock(*table);
      // The end check is made under the same lock as GetNext, which advances pos to the next
      // entry.
      if (pos == ErrorTextTable::kEnd) break;
      ErrorTextTable::Entry* entry = table->GetNext(&pos);
      code = static_cast<std::int32_t>(entry->key);
      // A null text leaves the description empty.
      if (entry->value != nullptr) text = *entry->value;
    }
    // The line is appended after the lock is released.
    AppendErrorLine(out, code, text);
  }
}

// Copies of the DispatchTable entries in table order, one locked step each.
std::vector<CommandEntry> CommandEntries() {
  std::vector<CommandEntry> entries;
  DispatchTable* table = Registries().dispatch;
  if (table == nullptr) return entries;
  DispatchTable::Position pos;
  {
    TableLock<DispatchTable> lock(*table);
    pos = table->StartPosition();
  }
  while (true) {
    // The lock covers one entry only, so other threads can use the table between steps; each entry
    // is copied by value.
    TableLock<DispatchTable> lock(*table);
    if (pos == DispatchTable::kEnd) break;
    entries.push_back(table->GetNext(&pos)->value);
  }
  return entries;
}

// Writes a leading space and name="value", with the value as given, so callers escape it first
// where that is needed.
void AppendAttribute(PluginString& out, const char* name,
                     const PluginString& value) {
  out.Append(" ");
  out.Append(name);
  out.Append("=\"");
  out.Append(value);
  out.Append("\"");
}

void AppendParameterLine(PluginString& out, const ParameterDescriptor& p) {
  out.Append("        <parameter name=\"");
  out.Append(XmlEscape(p.name));
  out.Append("\" description=\"");
  out.Append(PercentEncode(p.description));
  out.Append("\"");
  // A type other than 0 or 1 writes no type attribute.
  if (p.type == 0) out.Append(" type=\"IN\"");
  if (p.type == 1) out.Append(" type=\"OUT\"");
  if (p.filespec != 0) out.Append(" filespec=\"TRUE\"");
  // A parameter without a default is marked required, and one with a default always gets a default
  // attribute, even default="" when the text is empty.
  if (p.hasDefault == 0) {
    out.Append(" required=\"TRUE\"");
  } else {
    // Control units become backslash escapes before percent-encoding, so a tab becomes \t and then
    // %5ct.
    AppendAttribute(out, "default",
                    PercentEncode(ControlEscape(p.default_text)));
  }
  if (!p.values.IsEmpty()) {
    AppendAttribute(out, "values", PercentEncode(ControlEscape(p.values)));
  }
  out.Append("/>\n");
}

void AppendCommandElement(PluginString& out, const CommandEntry& entry) {
  // Dispatch names can carry blanks, so the key is trimmed before the manifest lookup.
  PluginString key(entry.name);
  key.Trim();
  ManifestRegistration* registration = FindManifestRegistration(key);
  // Without a descriptor, the command gets a short self-closing element with only the name and
  // async.
  if (registration == nullptr) {
    out.Append("      <command name=\"");
    out.Append(XmlEscape(entry.name));
    out.Append("\"");
    if (entry.async != 0) out.Append(" async=\"TRUE\"");
    out.Append("/>\n");
    return;
  }
  // Descriptors are read without a lock: nothing changes them after loading.
  const CommandDescriptor& d = registration->Descriptor();
  out.Append("      <command name=\"");
  // The descriptor's name is written here, not the dispatch entry's.
  out.Append(XmlEscape(d.name));
  out.Append("\"");
  if (!d.description.IsEmpty()) {
    AppendAttribute(out, "description", PercentEncode(d.description));
  }
  if (entry.async != 0) out.Append(" async=\"TRUE\"");
  // The command's own added text wins; otherwise the global Added attribute is used, and only when
  // it is not empty.
  if (!d.added.IsEmpty()) {
    AppendAttribute(out, "added", d.added);
  } else {
    PluginString added = LookupAttribute(u"Added", u"", nullptr);
    if (!added.IsEmpty()) AppendAttribute(out, "added", added);
  }
  // replacement is written only together with deprecated.
  if (!d.deprecated.IsEmpty()) {
    AppendAttribute(out, "deprecated", d.deprecated);
    if (!d.replacement.IsEmpty()) {
      AppendAttribute(out, "replacement", d.replacement);
    }
  }
  if (d.excludedfromas3 != 0) out.Append(" excludedfromas3=\"true\"");
  if (d.hidden != 0) out.Append(" hidden=\"true\"");
  if (!d.errors.IsEmpty()) {
    // Codes are sorted numerically with duplicates kept, so declaring 7, 3 and 3 gives
    // errors="3,3,7".
    std::vector<std::int32_t> codes;
    for (const PointerList::Node* n = d.errors.Head(); n != nullptr;
         n = n->next) {
      codes.push_back(static_cast<const ErrorDescriptor*>(n->value)->code);
    }
    std::sort(codes.begin(), codes.end());
    out.Append(" errors=\"");
    for (std::size_t i = 0; i < codes.size(); ++i) {
      if (i > 0) out.Append(",");
      out.Append(Number(codes[i]));
    }
    out.Append("\"");
  }
  // A command with a descriptor always gets both an opening and a closing tag, even with no
  // parameters.
  out.Append(">\n");
  for (const PointerList::Node* n = d.parameters.Head(); n != nullptr;
       n = n->next) {
    AppendParameterLine(out,
                        *static_cast<const ParameterDescriptor*>(n->value));
  }
  out.Append("      </command>\n");
}

}  // namespace

void BuildCommandList(PluginString& out) {
  // Clearing out first replaces any previous content, and an empty table gives an empty string.
  out.Clear();
  bool first = true;
  for (const CommandEntry& entry : CommandEntries()) {
    if (!first) out.Append(",");
    // Names are written raw, neither escaped nor trimmed.
    out.Append(entry.name);
    first = false;
  }
}

void BuildAliasList(PluginString& out) {
  out.Clear();
  InstanceTable* table = Registries().instances;
  if (table == nullptr) return;
  // OnUnload may remove entries between steps of a walk: work on a copy of
  // the keys instead.
  std::vector<PluginString> keys = table->SnapshotKeys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out.Append(",");
    out.Append(keys[i]);
  }
}

void BuildManifest(PluginString& out) {
  // The plug-in name is read before out is cleared and is written raw as the tag at both ends.
  PluginString name = GetProperty(u"Plugin_Name", nullptr, nullptr);
  out.Clear();
  out.Append("<Tarvex>\n");
  out.Append("  <");
  out.Append(name);
  out.Append(">\n");
  out.Append("    <errors>\n");
  // Declared codes come first in table order, then the framework codes in kFrameworkCodes order.
  AppendDeclaredErrors(out);
  for (std::int32_t code : kFrameworkCodes) {
    AppendErrorLine(out, code, PluginString(FrameworkErrorText(code)));
  }
  out.Append("    </errors>\n");
  out.Append("    <commands>\n");
  for (const CommandEntry& entry : CommandEntries()) {
    AppendCommandElement(out, entry);
  }
  out.Append("    </commands>\n");
  out.Append("  </");
  out.Append(name);
  out.Append(">\n");
  out.Append("</Tarvex>\n");
}

// The five XML special characters become entities, and every other unit becomes its UTF-8 bytes,
// so U+00E9 becomes the two units 0xC3 and 0xA9.
PluginString XmlEscape(const PluginString& text) {
  PluginString out;
  for (std::int32_t i = 0; i < text.Length(); ++i) {
    Unit c = text.GetAt(i);
    switch (c) {
      case u'"':
        out.Append("&quot;");
        break;
      case u'&':
        out.Append("&amp;");
        break;
      case u'\'':
        out.Append("&apos;");
        break;
      case u'<':
        out.Append("&lt;");
        break;
      case u'>':
        out.Append("&gt;");
        break;
      default: {
        unsigned char bytes[3];
        int n = Utf8Bytes(c, bytes);
        for (int k = 0; k < n; ++k) out.Append(static_cast<Unit>(bytes[k]));
      }
    }
  }
  return out;
}

// Only the space, ASCII letters and digits pass through; every other unit becomes lowercase %xx
// per UTF-8 byte, so '.' gives %2e and U+00E9 gives %c3%a9.
PluginString PercentEncode(const PluginString& text) {
  static const char kHex[] = "0123456789abcdef";
  PluginString out;
  for (std::int32_t i = 0; i < text.Length(); ++i) {
    Unit c = text.GetAt(i);
    if (c == u' ' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
        (c >= u'0' && c <= u'9')) {
      out.Append(c);
      continue;
    }
    unsigned char bytes[3];
    int n = Utf8Bytes(c, bytes);
    for (int k = 0; k < n; ++k) {
      out.Append(u'%');
      out.Append(static_cast<Unit>(kHex[bytes[k] >> 4]));
      out.Append(static_cast<Unit>(kHex[bytes[k] & 0x0F]));
    }
  }
  return out;
}

// Units 7 to 13 become a backslash and a letter, so a line feed (10) gives \n; all other units, a
// backslash included, pass through unchanged.
PluginString ControlEscape(const PluginString& text) {
  static const char kLetters[] = "abtnvfr";  // for the units 7 to 13
  PluginString out;
  for (std::int32_t i = 0; i < text.Length(); ++i) {
    Unit c = text.GetAt(i);
    if (c >= 7 && c <= 13) {
      out.Append(u'\\');
      // c - 7 indexes kLetters, so c = 9 gives index 2, 't'.
      out.Append(static_cast<Unit>(kLetters[c - 7]));
    } else {
      out.Append(c);
    }
  }
  return out;
}

}  // namespace pellorin
