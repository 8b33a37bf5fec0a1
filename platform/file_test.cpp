// The rewrite services of the file seam, the same on both targets: the key
// that serialises the writers of one file, and the system calls behind
// temporary files and their cleanup (their names are the rewrite's).
#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/system_errors.h"
#include "platform/thread.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Drawn once per process.
const std::string& RunTag() {
  static const std::string tag = std::to_string(std::random_device{}());
  return tag;
}

// A folder of the test's own (named after this run too, so that test runs
// going on at the same time never share one), with a subfolder "sub".
class Folder {
 public:
  explicit Folder(const std::string& name)
      : path_(fs::temp_directory_path() /
              ("pellorin-file-" + name + "-" + RunTag())) {
    fs::remove_all(path_);
    fs::create_directories(path_ / "sub");
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path File(const std::string& leaf) const { return path_ / leaf; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  fs::path path_;
};

void Touch(const fs::path& file) { std::ofstream(file) << "[A]\r\n"; }

RewriteTarget Resolve(const fs::path& file) {
  return ResolveRewriteTarget(file.u16string().c_str());
}

TEST(ResolveRewriteTargetTest, EverySpellingOfOneFileGivesOneKey) {
  Folder folder("spellings");
  const fs::path file = folder.File("sub/f.ini");
  Touch(file);
  Touch(folder.File("other.ini"));
  const RewriteTarget plain = Resolve(file);
  ASSERT_FALSE(plain.key.empty());
  std::u16string spellings[] = {
      (folder.File("sub") / ".." / "sub" / "." / "f.ini").u16string(),
      (folder.File("sub") / "f.ini").make_preferred().u16string(),
  };
  for (const std::u16string& spelling : spellings) {
    SCOPED_TRACE(fs::path(spelling).string());
    const RewriteTarget other = ResolveRewriteTarget(spelling.c_str());
    EXPECT_EQ(plain.key, other.key);
    EXPECT_EQ(plain.path, other.path);
  }
  EXPECT_NE(plain.key, Resolve(folder.File("other.ini")).key);
}

TEST(ResolveRewriteTargetTest, MissingFileHasTheKeyItWillHave) {
  Folder folder("missing");
  const fs::path file = folder.File("sub/new.ini");
  const RewriteTarget before = ResolveRewriteTarget(
      (folder.File("sub") / ".." / "sub" / "new.ini").u16string().c_str());
  Touch(file);
  const RewriteTarget after = Resolve(file);
  EXPECT_EQ(before.key, after.key);
  EXPECT_EQ(before.path, after.path);
}

TEST(ResolveRewriteTargetTest, LinkLeadsToItsTarget) {
  Folder folder("link");
  const fs::path target = folder.File("sub/real.ini");
  const fs::path link = folder.File("link.ini");
  Touch(target);
  std::error_code error;
  fs::create_symlink(target, link, error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  const RewriteTarget through_link = Resolve(link);
  EXPECT_EQ(Resolve(target).key, through_link.key);
  EXPECT_EQ(fs::path(through_link.path), fs::canonical(target));
}

// A file with several names is rewritten in place, so its identity is its
// key: every name gives the same one, while each keeps its own path.
TEST(ResolveRewriteTargetTest, HardLinksShareTheFilesIdentity) {
  Folder folder("hardlink");
  const fs::path first = folder.File("first.ini");
  const fs::path second = folder.File("sub/second.ini");
  Touch(first);
  std::error_code error;
  fs::create_hard_link(first, second, error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  const RewriteTarget a = Resolve(first);
  const RewriteTarget b = Resolve(second);
  EXPECT_EQ(a.key, b.key);
  EXPECT_NE(a.path, b.path);
  EXPECT_EQ(fs::path(b.path).filename(), "second.ini");
  Touch(folder.File("third.ini"));
  EXPECT_NE(a.key, Resolve(folder.File("third.ini")).key);
}

// "\\" separates folders on both targets, so that a path written for
// Windows (a moniker's ".\\", say) names the same file natively.
TEST(FileTest, BackslashSeparatesFolders) {
  Folder folder("backslash");
  std::ofstream(folder.File("sub/x.ini"), std::ios::binary) << "[A]\r\n";
  std::u16string path = folder.File("sub").u16string() + u"\\x.ini";
  File file;
  ASSERT_TRUE(file.Open(path.c_str(), File::Mode::kRead));
  char bytes[8] = {};
  EXPECT_EQ(file.Read(bytes, sizeof bytes), 5);
  EXPECT_EQ(std::string(bytes, 5), "[A]\r\n");
  file.Release();
  EXPECT_EQ(folder.Names(), std::set<std::string>{"sub"});
}

// A live file takes only a free name, never through a link in its place,
// and stays while it is open: the cleanup of leftovers removes only files
// that nobody holds, never a folder.
TEST(LiveFileTest, TakesAFreeNameAndStaysWhileOpen) {
  Folder folder("live");
  const fs::path name = folder.File(".f.ini.~pel-1-1.tmp");
  File live;
  ASSERT_TRUE(live.CreateLive(name.u16string().c_str()));
  EXPECT_TRUE(live.Write("new", 3));
  File again;
  EXPECT_FALSE(again.CreateLive(name.u16string().c_str()));
  EXPECT_TRUE(LastError() == kErrorFileExists ||
              LastError() == kErrorAlreadyExists)
      << LastError();
  EXPECT_FALSE(RemoveUnheld(name.u16string().c_str()));
  EXPECT_TRUE(fs::exists(name));
  live.Release();
  EXPECT_EQ(fs::file_size(name), 3u);
  EXPECT_TRUE(RemoveUnheld(name.u16string().c_str()));
  EXPECT_FALSE(fs::exists(name));
  EXPECT_FALSE(RemoveUnheld(folder.File("sub").u16string().c_str()));
  EXPECT_TRUE(fs::is_directory(folder.File("sub")));

  // A link under the name is a taken name: nothing is made where it leads.
  std::error_code error;
  fs::create_symlink(folder.File("elsewhere"), name, error);
  if (error) return;  // no symbolic links here
  EXPECT_FALSE(again.CreateLive(name.u16string().c_str()));
  EXPECT_FALSE(fs::exists(folder.File("elsewhere")));
}

TEST(LiveFileTest, NamesBesideAFileHoldTheirPart) {
  Folder folder("names");
  for (const char* name : {"a.ini", ".a.ini.~pel-1-1.tmp", "x~pel-", "b.txt"}) {
    Touch(folder.File(name));
  }
  const std::vector<std::u16string> found =
      NamesBeside(folder.File("a.ini").u16string().c_str(), u"~pel-");
  const std::set<std::u16string> names(found.begin(), found.end());
  EXPECT_EQ(names,
            (std::set<std::u16string>{u".a.ini.~pel-1-1.tmp", u"x~pel-"}));
  EXPECT_TRUE(
      NamesBeside(folder.File("missing/a.ini").u16string().c_str(), u"~pel-")
          .empty());
}

// Only disk files open: a folder and (natively) a FIFO fail at once, each
// with its own reason.
TEST(FileTest, AFolderIsNoFile) {
  Folder folder("folder");
  for (File::Mode mode :
       {File::Mode::kRead, File::Mode::kWrite, File::Mode::kOverwrite}) {
    File file;
    EXPECT_FALSE(file.Open(folder.File("sub").u16string().c_str(), mode));
    EXPECT_EQ(LastError(), kErrorDirectory);
  }
}

}  // namespace
}  // namespace platform
