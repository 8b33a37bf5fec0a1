// Field packets: a list of strings as "%010d" count, then for each string a
// "%010d" length in UTF-16 units and its units. Nothing is escaped.
#pragma once
#include <initializer_list>

#include "foundation/plugin_string.h"
#include "foundation/string_queue.h"

namespace pellorin {

// The packet of first followed by each of rest, in order.
PluginString WriteFieldPacket(const PluginString& first,
                              std::initializer_list<PluginString> rest = {});

// Appends one string as a packet holds it: its "%010d" length, then its
// units. For packets whose strings are not known up front.
void AppendPacketString(PluginString& packet, const PluginString& text);

// Reads the packet that begins at start into target, replacing its contents.
// Never fails and never reads outside text: see the malformed-input rules.
void ReadFieldPacket(const PluginString& text, std::int32_t start,
                     StringQueue& target);

}  // namespace pellorin
