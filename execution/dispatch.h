// Request parsing and dispatch behind the exports Dispatch and DispatchSync.
#pragma once
#include <cstdint>

#include "execution/call_context.h"
#include "foundation/plugin_string.h"

namespace pellorin {

constexpr std::int32_t ERR_UNKNOWN_EXCEPTION = -1;
constexpr std::int32_t ERR_NO_SUCH_ALIAS = -2;
constexpr std::int32_t ERR_NO_SUCH_COMMAND = -3;
constexpr std::int32_t ERR_COM_EXCEPTION = -4;
constexpr std::int32_t ERR_ASYNC_ONLY = -5;
constexpr std::int32_t ERR_RESOURCE = -6;

// The manifest's description of a framework code; null for other codes.
const char* FrameworkErrorText(std::int32_t code);

struct CommandDescriptor;

void ParseRequest(const PluginString& request, PluginString& instance_name,
                  PluginString& command_name, CallContext& context);
std::int32_t DispatchRequest(platform::SysString request,
                             std::int32_t* sync_result,
                             platform::SysString* result_string);
std::int32_t IsFilespec(const CommandDescriptor& descriptor,
                        const PluginString& name);
PluginString ExpandFilespec(const PluginString& value);
PluginString PackResults(ResultCollector& collector);

}  // namespace pellorin
