// The native peers: inih and SimpleIni, as their users call them.
#include <ini.h>
// The char interface needs no converter (the packaged header lacks one).
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/peers.h"

namespace bench {
namespace {

// The search state handed to inih as its user pointer; section and key point at the caller's
// strings, which outlive the parse.
struct Wanted {
  const std::string* section;
  const std::string* key;
  std::string value;
  bool found = false;
};

// Called for each entry; section and name match without regard to case, and once found is set
// later duplicates are skipped, so the first occurrence wins. Returning nonzero lets the parse run
// on to the end of the file.
int OnEntry(void* user, const char* section, const char* name,
            const char* value) {
  auto* wanted = static_cast<Wanted*>(user);
  if (!wanted->found && strcasecmp(section, wanted->section->c_str()) == 0 &&
      strcasecmp(name, wanted->key->c_str()) == 0) {
    wanted->value = value;
    wanted->found = true;
  }
  return 1;
}

}  // namespace

std::string InihGet(const std::string& path, const std::string& section,
                    const std::string& key) {
  Wanted wanted{&section, &key, {}, false};
  // Only a negative result, a file that cannot be opened or memory that fails, is treated as
  // failure; a missing key also gives an empty string.
  if (ini_parse(path.c_str(), &OnEntry, &wanted) < 0) return {};
  return wanted.value;
}

std::string SimpleIniGet(const std::string& path, const std::string& section,
                         const std::string& key) {
  CSimpleIniA ini;
  if (ini.LoadFile(path.c_str()) < 0) return {};
  // The default "" makes a missing section or key come back as an empty string rather than null.
  const char* value = ini.GetValue(section.c_str(), key.c_str(), "");
  return value;
}

bool SimpleIniSet(const std::string& path, const std::string& section,
                  const std::string& key, const std::string& value) {
  CSimpleIniA ini;
  if (ini.LoadFile(path.c_str()) < 0) return false;
  if (ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0) {
    return false;
  }
  return ini.SaveFile(path.c_str()) >= 0;
}

std::size_t PeakResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  std::size_t kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    // VmHWM is the peak resident set in kB, so "VmHWM:  1234 kB" gives 1263616 bytes; strtoull
    // skips the spaces and stops at " kB". Without the file or the line, 0.
    if (std::strncmp(line, "VmHWM:", 6) == 0) {
      kb = std::strtoull(line + 6, nullptr, 10);
    }
  }
  std::fclose(f);
  return kb * 1024;
}

}  // namespace bench
