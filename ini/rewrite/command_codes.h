// The codes that the INI commands return besides 0, as the public header
// names them; the rewrites return them too.
#pragma once
#include <cstdint>

#include "pellorin.h"

namespace pellorin {

// The codes of the public header.
constexpr std::int32_t kIniFileNotFound = PELLORIN_INI_FILE_NOT_FOUND;
constexpr std::int32_t kCantOpenForWriting = PELLORIN_INI_CANT_WRITE;
constexpr std::int32_t kCannotBeStored = PELLORIN_INI_CANT_STORE;

}  // namespace pellorin
