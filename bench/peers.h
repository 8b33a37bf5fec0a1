// What the product is measured against: the peers that read and write INI
// files, and the floors that the hardware and the system allow.
#pragma once
#include <cstddef>
#include <string>

namespace bench {

// The read floor: the file in 1 MB blocks, its line feeds counted.
std::size_t CountLineFeeds(const std::string& path);
// The copy floor: the file read, written to a new file beside it, flushed
// to disk and renamed over the original.
bool CopyBesideAndReplace(const std::string& path);

// An empty thread created, started and joined, as a thread-per-call
// design does for each call.
void StartAndJoinEmptyThread();
// The same thread entering and leaving a COM apartment, as every command
// thread must.
void StartAndJoinApartmentThread();

#ifndef _WIN32
// inih: ini_parse with a handler that looks for the key.
std::string InihGet(const std::string& path, const std::string& section,
                    const std::string& key);
// SimpleIni: LoadFile and GetValue.
std::string SimpleIniGet(const std::string& path, const std::string& section,
                         const std::string& key);
// SimpleIni: LoadFile, SetValue and SaveFile.
bool SimpleIniSet(const std::string& path, const std::string& section,
                  const std::string& key, const std::string& value);
// The peak resident memory of this process so far, in bytes.
std::size_t PeakResidentBytes();
#else
// The Windows profile API, on a full path.
std::u16string ProfileGet(const std::u16string& path,
                          const std::u16string& section,
                          const std::u16string& key);
bool ProfileSet(const std::u16string& path, const std::u16string& section,
                const std::u16string& key, const std::u16string& value);
// Writes back whatever the profile API still holds for the file.
void ProfileFlush(const std::u16string& path);
// Gives the file a new last-write time, so that no cache of the profile
// API can answer from what it read before.
void Touch(const std::u16string& path);
#endif

}  // namespace bench
