// Helpers shared by the fuzz targets: turning fuzz bytes into UTF-16 text,
// building field packets, and a private temporary folder for file work.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Stops the run with a message on stderr: libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what);
#define FUZZ_CHECK(cond)                                                      \
  do {                                                                        \
    if (!(cond)) ::fuzz::Fail(#cond " at " __FILE__ ":" FUZZ_LINE(__LINE__)); \
  } while (0)
#define FUZZ_LINE(x) FUZZ_LINE2(x)
#define FUZZ_LINE2(x) #x

// Hands out pieces of the fuzz input front to back; once the input is used
// up, every piece is empty.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}
  std::uint8_t Byte();
  // A run of UTF-16 units (two bytes each, little endian) whose length is
  // taken from the next byte, at most max_units.
  std::u16string Units(std::size_t max_units);
  // As Units, with the length taken from the next two bytes.
  std::u16string LongUnits(std::size_t max_units);
  // Bytes whose length is taken from the next two bytes, at most max_bytes.
  std::string Bytes(std::size_t max_bytes);
  // Everything that remains.
  std::string Rest();
  std::u16string RestAsUnits();
  bool Empty() const { return size_ == 0; }

 private:
  std::u16string TakeUnits(std::size_t n, std::size_t max_units);

  const std::uint8_t* data_;
  std::size_t size_;
};

// A well-formed field packet of the given strings.
std::u16string Packet(const std::vector<std::u16string>& fields);

// A new empty folder under $TMPDIR (or /tmp), removed at exit, made the
// current directory so that a relative path can only land inside it.
const std::string& TempFolder();
// Removes everything inside the folder (not the folder itself).
void EmptyFolder(const std::string& folder);
// The number of entries in the folder, lock files beside INI files left out.
std::size_t CountEntries(const std::string& folder);

bool ReadFile(const std::string& path, std::string* bytes);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// ASCII only: the fuzzers' own paths and names.
std::u16string FromAscii(const std::string& s);
std::string ToAscii(const std::u16string& s);

}  // namespace fuzz
