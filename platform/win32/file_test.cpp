// The Windows side of the file seam: spellings that only Windows folds
// into one file, and which DACLs a replace carries over.
#include "platform/file.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "platform/win32/file_security.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(Win32RewriteTargetTest, LetterCaseAndLongPathPrefixGiveOneKey) {
  const fs::path folder =
      fs::temp_directory_path() /
      ("pellorin-win32-file-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  const fs::path file = folder / "Settings.ini";
  std::ofstream(file) << "[A]\r\n";
  std::wstring upper = file.wstring();
  CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
  const std::wstring spellings[] = {
      upper, L"\\\\?\\" + fs::path(file).make_preferred().wstring()};
  const RewriteTarget plain = ResolveRewriteTarget(file.u16string().c_str());
  for (const std::wstring& spelling : spellings) {
    SCOPED_TRACE(fs::path(spelling).string());
    const RewriteTarget other =
        ResolveRewriteTarget(reinterpret_cast<const Unit*>(spelling.c_str()));
    EXPECT_EQ(plain.key, other.key);
    EXPECT_EQ(plain.path, other.path);
  }
  // The name keeps the letters it has on disk.
  EXPECT_EQ(fs::path(plain.path).filename(), "Settings.ini");
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// A DACL of inherited entries only comes from the folder anyway; one with
// an entry of the file's own, or protected from inheritance, is copied.
TEST(Win32FileSecurityTest, OnlyExplicitDaclsAreCarriedOver) {
  struct Case {
    const char* what;
    BYTE ace_flags;
    bool protect;
    bool explicit_dacl;
  };
  const Case cases[] = {
      {"inherited entries", INHERITED_ACE, false, false},
      {"an entry of its own", 0, false, true},
      {"inherited entries, protected", INHERITED_ACE, true, true},
  };
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0,
                                       0, 0, 0, 0, &everyone));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alignas(DWORD) BYTE acl_bytes[256];
    PACL acl = reinterpret_cast<PACL>(acl_bytes);
    ASSERT_TRUE(InitializeAcl(acl, sizeof acl_bytes, ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, c.ace_flags,
                                      GENERIC_READ, everyone));
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor,
                                             SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE));
    if (c.protect) {
      ASSERT_TRUE(SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED,
                                               SE_DACL_PROTECTED));
    }
    EXPECT_EQ(c.explicit_dacl, DaclIsExplicit(&descriptor, acl));
  }
  EXPECT_FALSE(DaclIsExplicit(nullptr, nullptr));
  FreeSid(everyone);
}

}  // namespace
}  // namespace platform
