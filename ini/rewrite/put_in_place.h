// The last step of a rewrite: a temporary file, open in its File under the
// name temp, takes its target's name. Every move goes through the file's
// handle (platform::MoveOpenFile), so that whatever someone puts under the
// temporary name meanwhile never gets the target's name.
#pragma once
#include <cstdint>

#include "platform/file.h"
#include "platform/types.h"

namespace pellorin {

struct Replaced {
  enum Outcome {
    kReplaced,  // target holds the new content; temp is gone
    kFailed,    // target is as it was; temp may be removed
    // target is gone and temp holds the new content, which could not be
    // moved into place: temp is the only copy and must be kept.
    kTempIsOnlyCopy,
  };
  Outcome outcome;
  std::uint32_t error;  // the failed step's system error (0 when replaced)
};

// Gives target the content of temp with one rename over it, so that the
// name never goes missing. Before that, temp receives what target keeps
// across a replace (facts: asked once, when the rewrite began; see
// platform::GiveTraitsOf). Whether target may be replaced at all (not
// read-only) was decided then too. Never loses both: when the rename fails
// and the original is gone, the new content goes in under its name, and
// stays where it is if even that fails.
Replaced Replace(platform::File& file, const platform::Unit* temp,
                 const platform::Unit* target,
                 const platform::FileFacts& facts);

// Moves temp to target, which must not exist: fails, leaving temp, when
// something has that name (LastError() says why). The new file gets the
// permissions any new file gets.
bool MoveToNewName(platform::File& file, const platform::Unit* temp,
                   const platform::Unit* target);

}  // namespace pellorin
