// The floors: plain reading, copying and threads, with nothing of an INI
// file's rules.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/peers.h"
#include "platform/thread.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace bench {
namespace {

// One mebibyte per read or write, so a 100 MB file takes about a hundred calls.
constexpr std::size_t kBlock = 1 << 20;

std::uint32_t EmptyThread(void*) { return 0; }

// Adds the platform's apartment setup and teardown to an otherwise empty thread, so that its cost
// can be set against EmptyThread's.
std::uint32_t ApartmentThread(void*) {
  platform::CoInitialize();
  platform::CoUninitialize();
  return 0;
}

// Measures only thread start and join: the thread is made suspended, resumed, waited for without a
// time limit, and its handle is closed. When creation fails, it returns at once.
void StartAndJoin(std::uint32_t (*procedure)(void*)) {
  std::uint32_t id = 0;
  platform::Handle thread =
      platform::CreateSuspendedThread(procedure, nullptr, &id);
  if (thread == nullptr) return;
  platform::ResumeThread(thread);
  platform::WaitForSingleObject(thread, platform::kInfinite);
  platform::CloseHandle(thread);
}

}  // namespace

std::size_t CountLineFeeds(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  // Unbuffered, so stdio copies nothing between the file and the block.
  std::setvbuf(f, nullptr, _IONBF, 0);
  std::unique_ptr<char[]> block(new char[kBlock]);
  std::size_t lines = 0;
  std::size_t n;
  while ((n = std::fread(block.get(), 1, kBlock, f)) > 0) {
    const char* p = block.get();
    const char* end = p + n;
    // A line feed is one byte and cannot straddle two blocks; a last line with no line feed is not
    // counted.
    while (const void* lf = std::memchr(p, '\n', end - p)) {
      ++lines;
      p = static_cast<const char*>(lf) + 1;
    }
  }
  std::fclose(f);
  return lines;
}

bool CopyBesideAndReplace(const std::string& path) {
  const std::string temp = path + ".copy";
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (out == nullptr) {
    std::fclose(in);
    return false;
  }
  std::setvbuf(in, nullptr, _IONBF, 0);
  std::setvbuf(out, nullptr, _IONBF, 0);
  std::unique_ptr<char[]> block(new char[kBlock]);
  bool ok = true;
  std::size_t n;
  while (ok && (n = std::fread(block.get(), 1, kBlock, in)) > 0) {
    ok = std::fwrite(block.get(), 1, n, out) == n;
  }
  std::fclose(in);
#ifdef _WIN32
  // The copy is flushed to disk before the close, and the close still runs when earlier steps
  // failed.
  ok = ok && _commit(_fileno(out)) == 0;
  ok = std::fclose(out) == 0 && ok;
  ok = ok && MoveFileExA(temp.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
#else
  ok = ok && fsync(fileno(out)) == 0;
  ok = std::fclose(out) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
#endif
  return ok;
}

void StartAndJoinEmptyThread() { StartAndJoin(&EmptyThread); }

void StartAndJoinApartmentThread() { StartAndJoin(&ApartmentThread); }

}  // namespace bench
