// Test-only fault injection, reachable from tests only. Each call arms a
// count of failures for the next operations of that kind, on any thread.
#pragma once

namespace platform {
namespace fault {

void FailThreadCreations(int n);
void FailFileOpens(int n);     // File::Open
void FailFileWrites(int n);    // File::Write
void FailFileCloses(int n);    // File::Close
void FailFileReplaces(int n);  // ReplaceWith and MakeTempFileBeside
void Reset();

}  // namespace fault
}  // namespace platform
