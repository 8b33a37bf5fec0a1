// The one version (PELLORIN_VERSION, from project() in the top
// CMakeLists.txt) as the product states it: the Plugin_Version property and
// the header's macros on both targets, and on Windows the version resources
// of the DLL and the host that Explorer's Properties and installers read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pellorin.h"
#include "tests/support/library_loader.h"
#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <winver.h>
// clang-format on
#endif

namespace pellorin_test {
namespace {

// The parts of the project version: {major, minor, patch}.
std::vector<int> VersionParts() {
  std::vector<int> parts;
  std::string text = PELLORIN_VERSION;
  // The loop splits the text at each dot. For "1.2.3", at runs 0, 2, 4 and pushes 1, 2 and 3; the
  // last piece has no dot, so dot becomes the size, and then at passes the size and the loop ends.
  // An empty piece, as in "" or "1.2.", makes std::stoi throw.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t dot = text.find('.', at);
    if (dot == std::string::npos) dot = text.size();
    parts.push_back(std::stoi(text.substr(at, dot - at)));
    at = dot + 1;
  }
  return parts;
}

TEST(OneVersion, HeaderMacrosSpellTheProjectVersion) {
  EXPECT_EQ(std::string(PELLORIN_VERSION_STRING), PELLORIN_VERSION);
  // The dotted string and the three numeric macros must agree part by part, in order major, minor,
  // patch.
  EXPECT_EQ(VersionParts(),
            (std::vector<int>{PELLORIN_VERSION_MAJOR, PELLORIN_VERSION_MINOR,
                              PELLORIN_VERSION_PATCH}));
}

TEST(OneVersion, PluginVersionIsTheMajorNumber) {
  LibraryLoader lib(PELLORIN_LIBRARY);
  ASSERT_TRUE(lib.Loaded()) << lib.Error();
  SysString value = nullptr;
  EXPECT_EQ(lib.get(u"Plugin_Version", &value), 0);
  // Only the major part is expected, so a version 1.2.3 must read back as "1".
  EXPECT_EQ(HostStringText(value), Utf16(std::to_string(VersionParts()[0])));
  HostFreeString(value);
}

#ifdef _WIN32

// Read fills the fields; Text later queries the raw block, so the block must stay in the same
// object.
struct VersionInfo {
  bool found = false;
  std::string fixed_file, fixed_product;  // "a.b.c.d" from the fixed part
  DWORD file_type = 0;
  DWORD file_flags = 0;
  std::u16string Text(const char16_t* name) const {
    // Only the US English, Unicode string table is searched; a resource whose strings use another
    // language or code page yields "(missing)".
    const std::u16string key =
        u"\\StringFileInfo\\040904B0\\" + std::u16string(name);
    void* value = nullptr;
    UINT units = 0;
    if (!VerQueryValueW(block.data(),
                        reinterpret_cast<const wchar_t*>(key.c_str()), &value,
                        &units) ||
        units == 0) {
      return u"(missing)";
    }
    // The reported length includes the terminating null, so one unit is dropped; the units == 0
    // check above keeps this from underflowing.
    return std::u16string(static_cast<const char16_t*>(value), units - 1);
  }
  std::vector<char> block;
};

VersionInfo Read(const std::string& path) {
  VersionInfo info;
  const std::u16string wide = Utf16(path);
  const auto* name = reinterpret_cast<const wchar_t*>(wide.c_str());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(name, &ignored);
  // Size 0 means the file has no version resource or can't be read; found stays false.
  if (size == 0) return info;
  info.block.resize(size);
  if (!GetFileVersionInfoW(name, 0, size, info.block.data())) return info;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.block.data(), L"\\",
                      reinterpret_cast<void**>(&fixed), &length)) {
    return info;
  }
  auto dotted = [](DWORD ms, DWORD ls) {
    return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." +
           std::to_string(HIWORD(ls)) + "." + std::to_string(LOWORD(ls));
  };
  info.fixed_file = dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  info.fixed_product =
      dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  info.file_type = fixed->dwFileType;
  // Masking keeps only the flag bits the resource marks as valid.
  info.file_flags = fixed->dwFileFlags & fixed->dwFileFlagsMask;
  info.found = true;
  return info;
}

TEST(VersionResource, DllAndHostCarryTheProjectVersion) {
  const struct {
    const char* file;
    DWORD type;
  } files[] = {{"pellorin.dll", VFT_DLL}, {"pellorin-host.exe", VFT_APP}};
  for (const auto& f : files) {
    const std::string path = FindBuiltFile(f.file);
    // An empty path means the built file wasn't found, and the assertion ends this test.
    ASSERT_FALSE(path.empty()) << f.file;
    const VersionInfo info = Read(path);
    ASSERT_TRUE(info.found) << path << " has no version resource";
    EXPECT_EQ(info.fixed_file, PELLORIN_VERSION ".0") << f.file;
    EXPECT_EQ(info.fixed_product, PELLORIN_VERSION ".0") << f.file;
    EXPECT_EQ(info.file_type, f.type) << f.file;
    // VS_FF_PRERELEASE while the CHANGELOG calls this version unreleased.
    EXPECT_EQ((info.file_flags & VS_FF_PRERELEASE) != 0, PELLORIN_PRERELEASE)
        << f.file;
    // The empty u"" prefix turns the concatenated macro string into a UTF-16 literal.
    EXPECT_EQ(info.Text(u"FileVersion"), u"" PELLORIN_VERSION) << f.file;
    EXPECT_EQ(info.Text(u"ProductVersion"), u"" PELLORIN_VERSION) << f.file;
    EXPECT_EQ(info.Text(u"ProductName"), u"Pellorin") << f.file;
    EXPECT_EQ(info.Text(u"OriginalFilename"), Utf16(f.file));
    EXPECT_EQ(info.Text(u"CompanyName"), u"Velkaris Inc.");
    EXPECT_NE(info.Text(u"FileDescription"), u"(missing)");
    EXPECT_NE(info.Text(u"LegalCopyright").find(u"MIT"), std::u16string::npos);
  }
}

#endif  // _WIN32

}  // namespace
}  // namespace pellorin_test
