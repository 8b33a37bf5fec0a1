// Files for end-to-end tests: a folder of the test's own under the system's
// temporary folder, emptied when it goes, and whole-file reads and writes of
// exact bytes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace pellorin_test {

inline void WriteFileBytes(const std::filesystem::path &file,
                           const std::string &bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file's bytes; empty when it cannot be read. Read in blocks, not
// character by character: tests compare files of many megabytes.
inline std::string ReadFileBytes(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  return bytes.str();
}

// A number drawn once per process, which keeps apart the folders of test
// runs that go on at the same time (other build presets, other checkouts).
inline const std::string &RunTag() {
  static const std::string tag = std::to_string(std::random_device{}());
  return tag;
}

class TempFolder {
 public:
  // A fresh, empty folder named after prefix, name and this run.
  TempFolder(const std::string &prefix, const std::string &name)
      : path_(std::filesystem::temp_directory_path() /
              (prefix + name + "-" + RunTag())) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  std::filesystem::path File(const std::string &leaf) const {
    return path_ / leaf;
  }
  // How many names the folder holds, but for the lock files that writers
  // leave beside their INI files on purpose: a temporary file shows.
  std::size_t Entries() const {
    std::size_t n = 0;
    for (const auto &entry : std::filesystem::directory_iterator(path_)) {
      if (!IsLockFile(entry.path())) ++n;
    }
    return n;
  }
  // The lock file beside an INI file (".<name>.~pel-lock", or the short
  // ".~pel-<hash>.lock" form).
  static bool IsLockFile(const std::filesystem::path &path) {
    const std::string name = path.filename().string();
    auto ends = [&](const std::string &tail) {
      return name.size() >= tail.size() &&
             name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    return ends(".~pel-lock") || (name.rfind(".~pel-", 0) == 0 && ends(".lock"));
  }

 private:
  std::filesystem::path path_;
};

}  // namespace pellorin_test
