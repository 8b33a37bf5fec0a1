/*
 * Stores a copy of text in the registries' attribute table under the upper-cased name, replacing
 * any earlier one; with no table it does nothing.
 */
#include "plugin/attribute_writer_for_tests.h"

#include "foundation/plugin_string.h"
#include "plugin/registries.h"

namespace pellorin {

void SetAttributeForTest(const Unit* name, const Unit* text) {
  TextTable* table = Registries().attributes;
  if (table == nullptr) return;
  PluginString key(name);
  key.MakeUpper();
  TableLock<TextTable> lock(*table);
  table->Replace(key, new PluginString(text));
}

}  // namespace pellorin
