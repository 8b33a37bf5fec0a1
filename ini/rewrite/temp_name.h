// The names of a rewrite's temporary files, and how a cleanup knows them
// again. The temporary file of target "<folder>\<leaf>" is
// "<folder>\.<leaf>.~pel-<pid>-<n>.tmp" (pid and n in lower-case hex), or
// "<folder>\.~pel-<hash of leaf>.<pid>-<n>.tmp" where the first form would
// pass the longest name a folder takes (255 UTF-16 units on Windows, 255
// bytes of UTF-8 natively and under Wine, whose names are Unix names). The
// hash is WriterLockName's. These are the names on disk of every version:
// a leftover of an older one is found by the same rule.
#pragma once
#include <cstdint>
#include <string>

namespace pellorin {

// The part every temporary name holds, which a folder listing filters by.
extern const char16_t kTempNameTag[];

// The folder part of path, with its last separator ("\" or "/"), and the
// name after it.
void SplitTargetPath(const std::u16string& path, std::u16string* folder,
                     std::u16string* leaf);

// The temporary name for a rewrite of target by process pid, the nth of
// that process: a path beside target.
std::u16string TempNameFor(const std::u16string& target, std::uint32_t pid,
                           std::uint32_t n);

// True for a name (without its folder) that TempNameFor gives for a target
// named leaf, in either form, by any process. A name that a system storing
// UTF-8 names gives back with U+FFFD for a lone surrogate of leaf matches
// too.
bool IsTempNameOf(const std::u16string& name, const std::u16string& leaf);

}  // namespace pellorin
