// The benchmark's INI files, made at run time from a fixed seed so that
// every run measures the same bytes and nothing is committed.
#pragma once
#include <cstddef>
#include <string>

namespace bench {

// What the benchmarks look up in a realistic file.
struct RealisticIni {
  std::size_t bytes = 0;
  std::size_t sections = 0;
  std::string last_section;    // holds kLookupKey with kLastValue
  std::string middle_section;  // holds kLookupKey
};

// Every section holds this key, never indented (an indented line continues
// the previous value for some peers).
constexpr const char* kLookupKey = "key07";
constexpr const char* kLastValue = "the last value";

// Sections of 20 to 40 keys with comment lines, indented keys, blanks around
// "=" and blank lines between sections, until the file holds at least
// `bytes` bytes. Lines end in CR LF.
RealisticIni WriteRealisticIni(const std::string& path, std::size_t bytes);

// `count` sections of three keys each, named "S000001" and on.
void WriteManySections(const std::string& path, std::size_t count);

// One section "Big" of `count` keys "k000001" and on, between two small
// sections.
void WriteManyKeys(const std::string& path, std::size_t count);

// A file of about 200 bytes with "[Main]" holding "Color=Blue".
void WriteTinyIni(const std::string& path);

// Copies a file byte for byte; false on any failure.
bool CopyFile(const std::string& from, const std::string& to);

std::size_t FileSize(const std::string& path);

}  // namespace bench
