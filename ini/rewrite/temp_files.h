// The temporary files of rewrites: making one beside its target, and
// removing those that crashed rewrites left behind. Named as temp_name.h
// says; live (held by their writer) for as long as they are open, which is
// what keeps a cleanup away from them.
#pragma once
#include <string>

#include "platform/file.h"
#include "platform/types.h"

namespace pellorin {

// Creates a new, empty temporary file beside target and opens it in file
// for writing; its name goes to *temp. Created without following a link
// in its place and readable by its owner only (see File::CreateLive).
// False when no file can be made: LastError() says why (access denied:
// the folder takes no new file).
bool CreateTempBeside(platform::File& file, const platform::Unit* target,
                      std::u16string* temp);

// Removes the temporary files that earlier rewrites of target left behind
// (when a process died in the middle of one): only files named for this
// target, only while the target exists (facts, asked with the lock held),
// since without it a leftover may hold the only copy of the content, and
// never one that a live writer still holds open. Call it only while
// holding the file's writer lock.
void RemoveLeftoverTemps(const platform::Unit* target,
                         const platform::FileFacts& facts);

}  // namespace pellorin
