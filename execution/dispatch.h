// Request parsing and dispatch behind the exports Dispatch and DispatchSync.
#pragma once
#include <cstdint>

#include "execution/call_context.h"
#include "foundation/plugin_string.h"
#include "plugin/framework_codes.h"

namespace pellorin {

// The descriptor type is only declared here; IsFilespec takes it by reference.
struct CommandDescriptor;

// Splits request into an instance name and a command name, and fills context with the result name
// and the parameters taken from the packet after them.
void ParseRequest(const PluginString& request, PluginString& instance_name,
                  PluginString& command_name, CallContext& context);
std::int32_t DispatchRequest(platform::SysString request,
                             std::int32_t* sync_result,
                             platform::SysString* result_string);
// Returns 1 or 0, as decided by the first parameter of descriptor whose name matches name without
// regard to case; a name that matches no parameter gives 0.
std::int32_t IsFilespec(const CommandDescriptor& descriptor,
                        const PluginString& name);
// Replaces a leading moniker, matched without regard to case, with its path from the moniker
// table; a value with no such prefix comes back unchanged.
PluginString ExpandFilespec(const PluginString& value);
// Empties collector into one packet that keeps only the newest value of each name.
PluginString PackResults(ResultCollector& collector);

}  // namespace pellorin
