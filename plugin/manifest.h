// Publication of the catalogue: command list, alias list, XML manifest.
#pragma once

#include "foundation/plugin_string.h"

namespace pellorin {

void BuildCommandList(PluginString& out);
void BuildAliasList(PluginString& out);
void BuildManifest(PluginString& out);
PluginString XmlEscape(const PluginString& text);
PluginString PercentEncode(const PluginString& text);
PluginString ControlEscape(const PluginString& text);

}  // namespace pellorin
