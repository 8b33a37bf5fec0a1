// Temporary files made beside their target, and the cleanup of those that
// crashed rewrites left behind, on real folders of both targets.
#include "ini/rewrite/temp_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/file.h"
#include "platform/system_errors.h"
#include "platform/thread.h"
#include "tests/support/ini/files.h"

namespace pellorin {
namespace {

namespace fs = std::filesystem;
using testing_files::ScratchFolder;
using testing_files::Wide;
using testing_files::WriteBytes;

void Touch(const fs::path& file) { WriteBytes(file, "[A]\r\n"); }

std::set<std::string> Names(const ScratchFolder& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.Path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The cleanup as a rewrite runs it: with the facts asked just before.
void Sweep(const fs::path& file) {
  const std::u16string path = Wide(file);
  RemoveLeftoverTemps(path.c_str(), platform::StatFile(path.c_str()));
}

TEST(TempFilesTest, NamedAfterItsFileBesideIt) {
  ScratchFolder folder("temp");
  const fs::path file = folder.File("app.ini");
  std::u16string first, second;
  platform::File one, two;
  ASSERT_TRUE(CreateTempBeside(one, Wide(file).c_str(), &first));
  ASSERT_TRUE(CreateTempBeside(two, Wide(file).c_str(), &second));
  EXPECT_NE(first, second);
  for (const std::u16string& temp : {first, second}) {
    const fs::path made(temp);
    EXPECT_TRUE(fs::exists(made));
    EXPECT_TRUE(fs::equivalent(made.parent_path(), file.parent_path()));
    const std::string name = made.filename().string();
    EXPECT_EQ(0u, name.rfind(".app.ini.~pel-", 0)) << name;
    EXPECT_EQ(name.size() - 4, name.rfind(".tmp")) << name;
  }
  EXPECT_TRUE(one.Write("abc", 3));
  EXPECT_TRUE(one.Close());
  EXPECT_EQ(fs::file_size(fs::path(first)), 3u);
}

// A name near the longest a folder takes gets a short temporary name of
// its own, not a failure (nor a rewrite in place).
TEST(TempFilesTest, ALongNameGetsAShortTemporaryName) {
  ScratchFolder folder("long");
  const fs::path file = folder.File(std::string(236, 'n') + ".ini");
  Touch(file);
  Touch(folder.File("other.ini"));
  std::u16string temp;
  platform::File made;
  ASSERT_TRUE(CreateTempBeside(made, Wide(file).c_str(), &temp));
  made.Release();
  const std::string name = fs::path(temp).filename().string();
  EXPECT_EQ(0u, name.rfind(".~pel-", 0)) << name;
  EXPECT_LT(name.size(), 64u) << name;
  // It counts as a leftover of that file, and of no other.
  Sweep(folder.File("other.ini"));
  EXPECT_TRUE(fs::exists(fs::path(temp)));
  Sweep(file);
  EXPECT_FALSE(fs::exists(fs::path(temp)));
}

TEST(TempFilesTest, LeftoversOfTheFileGoAndNothingElse) {
  ScratchFolder folder("leftovers");
  const fs::path file = folder.File("app.ini");
  std::u16string made;
  {
    platform::File temp;
    ASSERT_TRUE(CreateTempBeside(temp, Wide(file).c_str(), &made));
  }
  const std::set<std::string> leftovers = {fs::path(made).filename().string(),
                                           ".app.ini.~pel-1a2b-3.tmp",
                                           ".~pel-a1042f7b853887c0.ff-10.tmp"};
  const std::set<std::string> others = {
      ".other.ini.~pel-1-1.tmp", ".app.ini.~pel-x1-1.tmp",
      ".app.ini.~pel-1-1.tmp.bak", "notes.txt"};
  for (const std::string& name : leftovers) Touch(folder.File(name));
  for (const std::string& name : others) Touch(folder.File(name));
  // Named like a leftover, but a folder: never removed.
  fs::create_directory(folder.File(".app.ini.~pel-1-2.tmp"));

  // Without the file a leftover may be the only copy of its content.
  Sweep(file);
  std::set<std::string> all = leftovers;
  all.insert(others.begin(), others.end());
  all.insert(".app.ini.~pel-1-2.tmp");
  EXPECT_EQ(all, Names(folder));

  Touch(file);
  Sweep(file);
  std::set<std::string> kept = others;
  kept.insert({"app.ini", ".app.ini.~pel-1-2.tmp"});
  EXPECT_EQ(kept, Names(folder));
}

// A temporary file that its writer still has open is live: the cleanup of
// leftovers, which any writer of the file runs, leaves it alone.
TEST(TempFilesTest, ALiveTemporaryFileIsNeverRemoved) {
  ScratchFolder folder("live");
  const fs::path file = folder.File("app.ini");
  Touch(file);
  std::u16string temp;
  platform::File live;
  ASSERT_TRUE(CreateTempBeside(live, Wide(file).c_str(), &temp));
  Sweep(file);
  EXPECT_TRUE(fs::exists(fs::path(temp)));
  live.Release();
  Sweep(file);
  EXPECT_FALSE(fs::exists(fs::path(temp)));
}

// Only a taken name makes it try another: a missing folder fails at once,
// with the system's reason.
TEST(TempFilesTest, AMissingFolderFailsWithTheSystemsReason) {
  ScratchFolder folder("no-folder");
  std::u16string temp;
  platform::File made;
  EXPECT_FALSE(CreateTempBeside(
      made, Wide(folder.File("missing") / "app.ini").c_str(), &temp));
  EXPECT_NE(platform::LastError(), 0u);
  EXPECT_NE(platform::LastError(), platform::kErrorFileExists);
  EXPECT_TRUE(temp.empty());
  EXPECT_TRUE(Names(folder).empty());
}

}  // namespace
}  // namespace pellorin
