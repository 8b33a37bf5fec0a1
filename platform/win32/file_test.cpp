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

// Under Wine every drive letter has a volume serial number of its own: the
// two names of a hard-linked file, one reached through C: and one through
// Z: (the Unix root), must still take one lock.
TEST(Win32RewriteTargetTest, HardLinkOnTwoDriveLettersGivesOneKey) {
  using UnixNameFn = char*(CDECL*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"),
                     "wine_get_unix_file_name")));
  if (unix_name == nullptr) GTEST_SKIP() << "not Wine: one serial a volume";
  const fs::path folder =
      fs::temp_directory_path() /
      ("pellorin-win32-link-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  const fs::path first = folder / "first.ini";
  const fs::path second = folder / "second.ini";
  std::ofstream(first) << "[A]\r\n";
  ASSERT_TRUE(CreateHardLinkW(second.wstring().c_str(), first.wstring().c_str(),
                              nullptr));
  char* unix_second = unix_name(second.wstring().c_str());
  ASSERT_NE(unix_second, nullptr);
  std::string z_second = std::string("Z:") + unix_second;
  HeapFree(GetProcessHeap(), 0, unix_second);
  for (char& c : z_second) c = c == '/' ? '\\' : c;
  const std::u16string z_wide(z_second.begin(), z_second.end());
  ASSERT_EQ(z_wide[0], u'Z');
  EXPECT_NE(first.u16string()[0], u'Z') << "the temporary folder is on Z:";
  const RewriteTarget on_c = ResolveRewriteTarget(first.u16string().c_str());
  const RewriteTarget on_z = ResolveRewriteTarget(z_wide.c_str());
  EXPECT_EQ(on_c.key, on_z.key);
  EXPECT_EQ(0u, on_c.key.rfind(u"I:", 0));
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
