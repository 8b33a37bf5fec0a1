// Test equipment: a writer for AttributeTable, which nothing in the plug-in
// fills. Built into the tests only.
#pragma once
#include "foundation/plugin_string.h"

namespace pellorin {

// Sets the attribute name (looked up upper-cased, as LookupAttribute does);
// a replaced text is kept until teardown like every owned table value.
void SetAttributeForTest(const Unit* name, const Unit* text);

}  // namespace pellorin
