/*
 * CopyExplicitDacl reads the source file's DACL by name and asks DaclIsExplicit whether it is
 * protected or holds a non-inherited entry. Only then does it write that DACL to the replacement's
 * handle; Wine skips the whole copy.
 */
#include "platform/win32/file_security.h"

#include <aclapi.h>

namespace platform {

bool DaclsMapToPermissionBits() {
  // A function-local static, so the export lookup runs once, on the first call.
  static const bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"),
                                          "wine_get_version") != nullptr;
  return wine;
}

bool DaclIsExplicit(PSECURITY_DESCRIPTOR descriptor, PACL dacl) {
  if (descriptor == nullptr || dacl == nullptr) return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // Protection alone makes a DACL explicit, even when every entry is inherited.
  if (GetSecurityDescriptorControl(descriptor, &control, &revision) &&
      (control & SE_DACL_PROTECTED) != 0) {
    return true;
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    // An entry that cannot be read is skipped, not counted as explicit.
    if (!GetAce(dacl, i, &entry)) continue;
    if ((static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE) == 0) {
      return true;
    }
  }
  return false;
}

bool CopyExplicitDacl(const Unit* from, HANDLE to) {
  if (DaclsMapToPermissionBits()) return true;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // A DACL we may not read cannot be carried over; the file then gets its
  // folder's, as a new file would.
  if (GetNamedSecurityInfoW(
          const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(from)),
          SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
          nullptr, &descriptor) != ERROR_SUCCESS) {
    return true;
  }
  bool ok = true;
  if (DaclIsExplicit(descriptor, dacl)) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // If this fails, control stays 0 and the DACL is written as unprotected.
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0
             ? PROTECTED_DACL_SECURITY_INFORMATION
             : UNPROTECTED_DACL_SECURITY_INFORMATION);
    ok = SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, dacl,
                         nullptr) == ERROR_SUCCESS;
  }
  // The DACL points into this descriptor, so it is freed only after SetSecurityInfo, on both
  // paths.
  LocalFree(descriptor);
  return ok;
}

}  // namespace platform
