// Test-only fault injection, reachable from tests only. Each call arms a
// count of failures for the next operations of that kind, on any thread.
#pragma once

namespace platform {
namespace fault {

void FailThreadCreations(int n);
void FailFileOpens(int n);     // File::Open
void FailFileWrites(int n);    // File::Write
void FailFileCloses(int n);    // File::Close
void FailFileReplaces(int n);  // MoveOpenFile
// As above, after letting the next `pass` operations of that kind go
// through: a failure at a later step of one command (the open of the new
// file after the open for reading, a write part-way through the file).
void FailFileOpensAfter(int pass, int n);
void FailFileWritesAfter(int pass, int n);
void Reset();

}  // namespace fault
}  // namespace platform
