// The security a rewrite carries over from the file it replaces (Windows
// only; a helper of file.cpp).
#pragma once
#include <windows.h>

#include "platform/types.h"

namespace platform {

// Wine, unlike Windows, maps a DACL to Unix permission bits lossily, so
// setting one there would widen a file's permissions (an owner entry also
// grants the group): there the file gets the bits of a new file instead.
// Looked up once.
bool DaclsMapToPermissionBits();

// True when a file's DACL was set on the file itself rather than only
// inherited from its folder: the DACL is protected from inheritance, or it
// holds an entry that was not inherited. A file without a DACL is not.
bool DaclIsExplicit(PSECURITY_DESCRIPTOR descriptor, PACL dacl);

// Gives the open file `to` (opened with WRITE_DAC) the DACL of `from` when
// that is explicit, as ReplaceFileW would, so that permissions set on a
// file survive its replacement; inherited entries come from the folder
// anyway. True when nothing needed copying or the copy worked; false when
// the DACL could not be set.
bool CopyExplicitDacl(const Unit* from, HANDLE to);

}  // namespace platform
