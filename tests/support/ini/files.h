// Test support for the INI unit tests: a scratch folder per test, whole
// files as bytes, and lines as text through the reader and the writer.
#pragma once
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <random>
#include <string>

#include "ini/format/byte_source.h"
#include "ini/format/ini_layout.h"
#include "ini/format/ini_reader.h"
#include "ini/format/text_encoding.h"
#include "ini/rewrite/ini_writer.h"
#include "platform/types.h"

namespace pellorin {
namespace testing_files {

// A view of a whole test string.
inline UnitSpan Span(const std::u16string& s) {
  return UnitSpan{s.data(), static_cast<std::int32_t>(s.size())};
}

// A number drawn once per process, which keeps apart the folders of test
// runs that go on at the same time (other build presets, other checkouts).
inline const std::string& RunTag() {
  static const std::string tag = std::to_string(std::random_device{}());
  return tag;
}

// A fresh, empty folder, removed again with the object.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              ("pellorin-ini-" + name + "-" + RunTag())) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path File(const std::string& leaf) const {
    return path_ / leaf;
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& file,
                       const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return std::string();
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline std::u16string Wide(const std::filesystem::path& file) {
  return file.u16string();
}

// True for the lock file that writers leave beside an INI file on purpose
// (".<name>.~pel-lock", or the short ".~pel-<hash>.lock" form).
inline bool IsLockFile(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  auto ends = [&](const std::string& tail) {
    return name.size() >= tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends(".~pel-lock") || (name.rfind(".~pel-", 0) == 0 && ends(".lock"));
}

// How many names the folder holds, but for lock files: a temporary file
// left behind shows.
inline std::size_t EntriesIn(const std::filesystem::path& folder) {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!IsLockFile(entry.path())) ++n;
  }
  return n;
}

// The bytes of text in encoding, with its mark.
inline std::string Marked(const std::u16string& text, IniEncoding encoding) {
  std::string bytes;
  EncodeText(Span(text), encoding, &bytes);
  return ByteOrderMark(encoding) + bytes;
}

// Writes bytes to the file leaf in folder, and begins in on the same bytes
// in memory. (The sources live until the test program ends, so that a test
// need not keep one beside its reader.)
inline bool OpenWith(IniReader& in, const ScratchFolder& folder,
                     const std::string& leaf, const std::string& bytes) {
  static std::list<MemorySource> kept;
  WriteBytes(folder.File(leaf), bytes);
  kept.emplace_back(bytes);
  in.Begin(kept.back());
  return true;
}

// The next line of in with its text made, as a reading command sees it.
inline IniLine ReadDecoded(IniReader& in) {
  IniLine line = in.ReadLine();
  in.DecodeLine(&line);
  return line;
}

// Writes text as a line in the writer's encoding.
inline bool WriteText(IniWriter& out, UnitSpan text) {
  std::string bytes;
  EncodeText(text, out.Encoding(), &bytes);
  return out.WriteLine(bytes.data(), bytes.size());
}

}  // namespace testing_files
}  // namespace pellorin
