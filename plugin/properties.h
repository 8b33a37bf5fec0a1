// The property protocol behind the exports Get and Set.
#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/plugin_string.h"

namespace pellorin {

void RegisterProperty(const Unit* name, const Unit* text);
// The property's text or default_text; *status (if given) as the key table
// says (0 found, the live number, or 1).
PluginString GetProperty(const Unit* name, const Unit* default_text,
                         std::int32_t* status);

// The host window handle set by Set "Plugin_Window"; 0 after loading.
std::int32_t HostWindow();
void SetHostWindow(std::int32_t handle);

// atol over the whole text in the "C" locale, bounded, wrapping modulo 2^32.
std::int32_t ReadAtol(const PluginString& text);

}  // namespace pellorin
