// The rewrite services of the file seam, the same on both targets: the key
// that serialises the writers of one file, the temporary names, and the
// removal of what crashed rewrites left behind.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <system_error>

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

TEST(TempFileTest, NamedAfterItsFileBesideIt) {
  Folder folder("temp");
  const fs::path file = folder.File("app.ini");
  std::u16string first, second;
  File one, two;
  ASSERT_TRUE(one.CreateTempBeside(file.u16string().c_str(), &first));
  ASSERT_TRUE(two.CreateTempBeside(file.u16string().c_str(), &second));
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
TEST(TempFileTest, ALongNameGetsAShortTemporaryName) {
  Folder folder("long");
  const std::string leaf = std::string(236, 'n') + ".ini";
  const fs::path file = folder.File(leaf);
  Touch(file);
  std::u16string temp;
  File made;
  ASSERT_TRUE(made.CreateTempBeside(file.u16string().c_str(), &temp));
  made.Release();
  const std::string name = fs::path(temp).filename().string();
  EXPECT_EQ(0u, name.rfind(".~pel-", 0)) << name;
  EXPECT_LT(name.size(), 64u) << name;
  // It counts as a leftover of that file, and of no other.
  RemoveLeftoverTemps((folder.File("other.ini")).u16string().c_str());
  EXPECT_TRUE(fs::exists(fs::path(temp)));
  RemoveLeftoverTemps(file.u16string().c_str());
  EXPECT_FALSE(fs::exists(fs::path(temp)));
}

TEST(TempFileTest, LeftoversOfTheFileGoAndNothingElse) {
  Folder folder("leftovers");
  const fs::path file = folder.File("app.ini");
  std::u16string made;
  {
    File temp;
    ASSERT_TRUE(temp.CreateTempBeside(file.u16string().c_str(), &made));
  }
  const std::set<std::string> leftovers = {fs::path(made).filename().string(),
                                           ".app.ini.~pel-1a2b-3.tmp",
                                           ".app.ini.~pel-ff-10.tmp"};
  const std::set<std::string> others = {
      ".other.ini.~pel-1-1.tmp",  // another file's
      ".app.ini.~pel-x1-1.tmp",   // not a number of ours
      ".app.ini.~pel-1-1.tmp.bak", "app.ini.~pel-1-1.tmp",
      ".app.ini.~pel-.tmp",        "notes.txt"};
  for (const std::string& name : leftovers) Touch(folder.File(name));
  for (const std::string& name : others) Touch(folder.File(name));

  // Without the file a leftover may be the only copy of its content.
  RemoveLeftoverTemps(file.u16string().c_str());
  std::set<std::string> all = leftovers;
  all.insert(others.begin(), others.end());
  all.insert("sub");
  EXPECT_EQ(all, folder.Names());

  Touch(file);
  RemoveLeftoverTemps(file.u16string().c_str());
  std::set<std::string> kept = others;
  kept.insert({"app.ini", "sub"});
  EXPECT_EQ(kept, folder.Names());
}

// A temporary file that its writer still has open is live: the cleanup of
// leftovers, which any writer of the file runs, leaves it alone.
TEST(TempFileTest, ALiveTemporaryFileIsNeverRemoved) {
  Folder folder("live");
  const fs::path file = folder.File("app.ini");
  Touch(file);
  std::u16string temp;
  File live;
  ASSERT_TRUE(live.CreateTempBeside(file.u16string().c_str(), &temp));
  RemoveLeftoverTemps(file.u16string().c_str());
  EXPECT_TRUE(fs::exists(fs::path(temp)));
  live.Release();
  RemoveLeftoverTemps(file.u16string().c_str());
  EXPECT_FALSE(fs::exists(fs::path(temp)));
}

// Only disk files open: a folder and (natively) a FIFO fail at once, each
// with its own reason.
TEST(FileTest, AFolderIsNoFile) {
  Folder folder("folder");
  for (File::Mode mode : {File::Mode::kRead, File::Mode::kWrite,
                          File::Mode::kOverwrite}) {
    File file;
    EXPECT_FALSE(file.Open(folder.File("sub").u16string().c_str(), mode));
    EXPECT_EQ(LastError(), kErrorDirectory);
  }
}

}  // namespace
}  // namespace platform
