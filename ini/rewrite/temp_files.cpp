/*
 * Makes a new temporary file beside a rewrite's target under a name from TempNameFor, trying a new
 * number whenever the name is taken. It also removes the temporary files that earlier rewrites of
 * the same target left behind.
 */
#include "ini/rewrite/temp_files.h"

#include <atomic>
#include <cstdint>

#include "ini/rewrite/temp_name.h"
#include "platform/system_errors.h"
#include "platform/thread.h"

namespace pellorin {

bool CreateTempBeside(platform::File& file, const platform::Unit* target,
                      std::u16string* temp) {
  // Shared by every thread of the process and atomic, so no two calls ever use the same number.
  static std::atomic<std::uint32_t> counter{0};
  const std::uint32_t pid = platform::CurrentProcessId();
  // A name is taken only by a leftover of a process that had this id
  // before: the next number is tried.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::u16string candidate = TempNameFor(target, pid, ++counter);
    if (file.CreateLive(candidate.c_str())) {
      *temp = candidate;
      return true;
    }
    // Any error other than a taken name returns at once, with LastError still set for the caller.
    const std::uint32_t error = platform::LastError();
    if (error != platform::kErrorFileExists &&
        error != platform::kErrorAlreadyExists) {
      return false;
    }
  }
  return false;
}

void RemoveLeftoverTemps(const platform::Unit* target,
                         const platform::FileFacts& facts) {
  // While the target is missing, a leftover may hold the only copy of its content, so nothing is
  // removed.
  if (!facts.exists) return;
  std::u16string folder, leaf;
  SplitTargetPath(target, &folder, &leaf);
  for (const std::u16string& name :
       platform::NamesBeside(target, kTempNameTag)) {
    // NamesBeside finds names with the tag, IsTempNameOf keeps only those of this target's leaf,
    // and RemoveUnheld removes only files no writer has open.
    if (IsTempNameOf(name, leaf))
      platform::RemoveUnheld((folder + name).c_str());
  }
}

}  // namespace pellorin
