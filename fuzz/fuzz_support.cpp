/*
 * Support for the fuzzers. Input hands out the fuzz bytes front to back, and every reader clamps
 * to what is left, so a short input yields zeros and shortened strings instead of an error. Units
 * are built from byte pairs, low byte first. TempFolder makes one folder per process, enters it
 * and removes it at exit; the other helpers read, write and count files there. Violated properties
 * end the run through Fail.
 */
#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/packet.h"

namespace fuzz {

// Aborts rather than returning, so the fuzzer records the current input as a crash.
void Fail(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

// Returns 0 once the input is used up, so later length bytes read as 0 and parsing carries on.
std::uint8_t Input::Byte() {
  if (size_ == 0) return 0;
  --size_;
  return *data_++;
}

std::u16string Input::Units(std::size_t max_units) {
  return TakeUnits(Byte(), max_units);
}

// Two bytes form the length, low byte first, giving up to 65535 before the cap.
std::u16string Input::LongUnits(std::size_t max_units) {
  std::size_t n = Byte();
  n |= static_cast<std::size_t>(Byte()) << 8;
  return TakeUnits(n, max_units);
}

std::u16string Input::TakeUnits(std::size_t n, std::size_t max_units) {
  if (n > max_units) n = max_units;
  // Takes whole units only: with n = 4 and 5 bytes left, 2 units are read and 1 byte stays for
  // later readers.
  if (n > size_ / 2) n = size_ / 2;
  std::u16string out;
  for (std::size_t i = 0; i < n; ++i) {
    // Low byte first: the bytes 0x41 0x00 become u'A'.
    out.push_back(static_cast<char16_t>(data_[0] | (data_[1] << 8)));
    data_ += 2;
    size_ -= 2;
  }
  return out;
}

std::string Input::Bytes(std::size_t max_bytes) {
  std::size_t n = Byte();
  n |= static_cast<std::size_t>(Byte()) << 8;
  // The length is capped by max_bytes and then by the bytes remaining.
  if (n > max_bytes) n = max_bytes;
  if (n > size_) n = size_;
  std::string out(reinterpret_cast<const char*>(data_), n);
  data_ += n;
  size_ -= n;
  return out;
}

std::string Input::Rest() {
  std::string out(reinterpret_cast<const char*>(data_), size_);
  data_ += size_;
  size_ = 0;
  return out;
}

std::u16string Input::RestAsUnits() {
  std::u16string out;
  for (; size_ >= 2; size_ -= 2, data_ += 2) {
    out.push_back(static_cast<char16_t>(data_[0] | (data_[1] << 8)));
  }
  size_ = 0;  // an odd last byte is dropped
  return out;
}

// The client's encoder, written apart from the library's, checks it.
std::u16string Packet(const std::vector<std::u16string>& fields) {
  return pellorin_client::EncodePacket(fields);
}

namespace {

std::string* temp_folder = nullptr;

// Uses lstat, so a link to a directory is unlinked rather than followed. With keep_top, the
// folder's contents go but the folder itself stays.
void RemoveTree(const std::string& path, bool keep_top) {
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 ||
          std::strcmp(e->d_name, "..") == 0) {
        continue;
      }
      std::string child = path + "/" + e->d_name;
      struct stat st;
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        RemoveTree(child, false);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(dir);
  }
  if (!keep_top) rmdir(path.c_str());
}

void RemoveTempFolder() {
  if (temp_folder == nullptr) return;
  // The process works inside the folder, so it first leaves for "/". If that fails, nothing is
  // removed.
  if (chdir("/") != 0) return;
  RemoveTree(*temp_folder, false);
}

}  // namespace

const std::string& TempFolder() {
  // The folder is created only on the first call. TMPDIR is used when set and non-empty, otherwise
  // /tmp. The folder becomes the working directory, so relative paths resolve inside it, and its
  // removal is registered with atexit.
  if (temp_folder == nullptr) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/pellorin-fuzz-XXXXXX";
    // mkdtemp rewrites the trailing X characters in place, so it needs a writable NUL-terminated
    // copy of the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) Fail("mkdtemp");
    temp_folder = new std::string(buffer.data());
    if (chdir(temp_folder->c_str()) != 0) Fail("chdir into the temp folder");
    std::atexit(RemoveTempFolder);
  }
  return *temp_folder;
}

void EmptyFolder(const std::string& folder) { RemoveTree(folder, true); }

// A folder that cannot be opened counts as 0 entries. A name counts as a lock file only if it is
// longer than the suffix, so a file named just the suffix is counted.
std::size_t CountEntries(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return 0;
  std::size_t n = 0;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // The lock file that writers keep beside an INI file is no leftover.
    const std::string lock_end = ".~pel-lock";
    const bool lock_file =
        name.size() > lock_end.size() &&
        name.compare(name.size() - lock_end.size(), lock_end.size(),
                     lock_end) == 0;
    if (name != "." && name != ".." && !lock_file) ++n;
  }
  closedir(d);
  return n;
}

// bytes is cleared first, so a failed open leaves it empty. Reading stops when fread returns 0.
bool ReadFile(const std::string& path, std::string* bytes) {
  bytes->clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes->append(buffer, n);
  std::fclose(f);
  return true;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Fail("cannot write a fuzz file");
  // Writing is skipped for empty content, and a count below the size aborts the run.
  if (!bytes.empty() &&
      std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    Fail("short write of a fuzz file");
  }
  std::fclose(f);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::u16string FromAscii(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s)
    out.push_back(c);  // the paths of the fuzzers are ASCII
  return out;
}

std::string ToAscii(const std::u16string& s) {
  std::string out;
  // Any unit at or above 0x80 becomes '?', so the result is always ASCII.
  for (char16_t u : s) out.push_back(u < 0x80 ? static_cast<char>(u) : '?');
  return out;
}

}  // namespace fuzz
