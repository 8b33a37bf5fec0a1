#include "ini/rewrite/put_in_place.h"

#include "platform/thread.h"

namespace pellorin {

Replaced Replace(platform::File& file, const platform::Unit* temp,
                 const platform::Unit* target,
                 const platform::FileFacts& facts) {
  if (!platform::GiveTraitsOf(file, temp, facts, target)) {
    return {Replaced::kFailed, platform::LastError()};
  }
  if (platform::MoveOpenFile(file, temp, target, true)) {
    return {Replaced::kReplaced, 0};
  }
  const std::uint32_t error = platform::LastError();
  // The original is there (the rename failed before touching it), or temp
  // no longer names this file (a link put in its place): nothing is lost.
  // A new look, not the facts from the start: the failed rename is what
  // may have changed the answer.
  if (platform::StatFile(target).exists || !platform::IsNamed(file, temp)) {
    return {Replaced::kFailed, error};
  }
  if (platform::GiveNewFileTraits(file, temp) &&
      platform::MoveOpenFile(file, temp, target, false)) {
    return {Replaced::kReplaced, 0};
  }
  return {Replaced::kTempIsOnlyCopy, platform::LastError()};
}

bool MoveToNewName(platform::File& file, const platform::Unit* temp,
                   const platform::Unit* target) {
  return platform::GiveNewFileTraits(file, temp) &&
         platform::MoveOpenFile(file, temp, target, false);
}

}  // namespace pellorin
