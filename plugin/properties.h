// The property protocol behind the exports Get and Set.
#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/plugin_string.h"

namespace pellorin {

// Takes one registry reference (released by the holder below).
void RegisterProperty(const Unit* name, const Unit* text);

// The registration holder of one read-only property: registers it when
// constructed; at destruction only releases its registry reference (the text
// stays in PropertyTable until the table goes).
class PropertyRegistration {
 public:
  PropertyRegistration(const Unit* name, const Unit* text) {
    RegisterProperty(name, text);
  }
  ~PropertyRegistration();
  PropertyRegistration(const PropertyRegistration&) = delete;
  PropertyRegistration& operator=(const PropertyRegistration&) = delete;
};
// The property's text or default_text; *status (if given) as the key table
// says (0 found, the live number, or 1).
PluginString GetProperty(const Unit* name, const Unit* default_text,
                         std::int32_t* status);

// The host window handle set by Set "Plugin_Window"; 0 after loading.
std::int32_t HostWindow();
void SetHostWindow(std::int32_t handle);

// atol over the whole text in the "C" locale, bounded, wrapping modulo 2^32.
std::int32_t ReadAtol(const PluginString& text);

// Set "Plugin_Window": the text read as ReadAtol reads it becomes the host
// window handle, unless its number does not fit a handle (a 32-bit value,
// read signed or unsigned: -2147483648 to 4294967295). Such a number is
// refused: false, and the old window stays.
bool SetHostWindowText(const PluginString& text);

// Set "Plugin_Moniker": defines or replaces a moniker for each name/path
// pair of the field packet; a pair with an empty name is dropped, an odd
// last name gets the empty path.
void SetMonikers(const PluginString& packet);

}  // namespace pellorin
