// The Windows file services: kernel file handles opened by UTF-16 name on
// the NT family and by ANSI name otherwise, with every sharing mode allowed
// (also delete, so that a reader never blocks the replace of a rewrite).
#include "platform/file.h"

#include <windows.h>

#include <mutex>
#include <string>

#include "platform/fault_state.h"

namespace platform {
namespace {

const wchar_t* W(const Unit* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

std::string ToAnsi(const Unit* path) {
  int n =
      WideCharToMultiByte(CP_ACP, 0, W(path), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, W(path), -1, &out[0], n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

std::u16string FromAnsi(const char* text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return std::u16string();
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t*>(&out[0]),
                      n);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Some systems carry out ReplaceFileW in two steps, moving the original aside
// before the new file takes its name; an open for reading in between would
// find no file at all. Opens for reading and replaces of this process
// therefore never overlap. (A handle that is already open keeps reading the
// old content, so only the open itself is held apart.)
std::mutex& OpenReplaceGuard() {
  static std::mutex guard;
  return guard;
}

HANDLE OpenHandle(const Unit* path, DWORD access, DWORD disposition,
                  DWORD flags) {
  if (IsNtPlatform()) {
    return CreateFileW(W(path), access, kShareAll, nullptr, disposition, flags,
                       nullptr);
  }
  // Windows 9x knows no FILE_SHARE_DELETE.
  std::string ansi = ToAnsi(path);
  return CreateFileA(ansi.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, disposition, flags, nullptr);
}

DWORD Attributes(const Unit* path) {
  if (IsNtPlatform()) return GetFileAttributesW(W(path));
  return GetFileAttributesA(ToAnsi(path).c_str());
}

std::u16string FullPath(const Unit* path) {
  if (IsNtPlatform()) {
    DWORD n = GetFullPathNameW(W(path), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::u16string out(n, u'\0');
    n = GetFullPathNameW(W(path), n, reinterpret_cast<wchar_t*>(&out[0]),
                         nullptr);
    out.resize(n);
    return out;
  }
  std::string ansi = ToAnsi(path);
  char buf[MAX_PATH * 2];
  DWORD n = GetFullPathNameA(ansi.c_str(), sizeof buf, buf, nullptr);
  if (n == 0 || n >= sizeof buf) return path;
  return FromAnsi(buf);
}

using FinalPathFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

FinalPathFn FinalPathFunction() {
  static FinalPathFn fn =
      reinterpret_cast<FinalPathFn>(reinterpret_cast<void*>(GetProcAddress(
          GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));
  return fn;
}

}  // namespace

bool IsNtPlatform() {
  static const bool nt = [] {
    OSVERSIONINFOA info;
    ZeroMemory(&info, sizeof info);
    info.dwOSVersionInfoSize = 148;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL ok = GetVersionExA(&info);
#pragma GCC diagnostic pop
    return ok && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
  }();
  return nt;
}

File::~File() {
  if (impl_ != nullptr) CloseHandle(static_cast<HANDLE>(impl_));
}

bool File::Open(const Unit* path, Mode mode) {
  if (impl_ != nullptr) Close();
  if (fault::Take(fault::Kind::kFileOpen)) return false;
  if (path == nullptr || path[0] == 0) return false;
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  if (mode == Mode::kWrite) {
    access = GENERIC_WRITE;
    disposition = CREATE_ALWAYS;
  } else if (mode == Mode::kCreateNew) {
    access = GENERIC_WRITE;
    disposition = CREATE_NEW;
  }
  std::unique_lock<std::mutex> hold(OpenReplaceGuard(), std::defer_lock);
  if (mode == Mode::kRead) hold.lock();
  HANDLE h = OpenHandle(path, access, disposition, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return false;
  impl_ = h;
  return true;
}

long File::Read(void* buf, std::size_t n) {
  if (impl_ == nullptr) return -1;
  DWORD got = 0;
  if (!ReadFile(static_cast<HANDLE>(impl_), buf, static_cast<DWORD>(n), &got,
                nullptr)) {
    return -1;
  }
  return static_cast<long>(got);
}

bool File::Write(const void* buf, std::size_t n) {
  if (impl_ == nullptr) return false;
  const char* p = static_cast<const char*>(buf);
  if (fault::Take(fault::Kind::kFileWrite)) {
    // Part of the data reaches the file before the failure, as on a full
    // disk.
    DWORD put = 0;
    WriteFile(static_cast<HANDLE>(impl_), p, static_cast<DWORD>(n / 2), &put,
              nullptr);
    return false;
  }
  while (n > 0) {
    DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    DWORD put = 0;
    if (!WriteFile(static_cast<HANDLE>(impl_), p, chunk, &put, nullptr) ||
        put == 0) {
      return false;
    }
    p += put;
    n -= put;
  }
  return true;
}

bool File::Sync() {
  if (impl_ == nullptr) return false;
  return FlushFileBuffers(static_cast<HANDLE>(impl_)) != 0;
}

bool File::Close() {
  if (impl_ == nullptr) return false;
  HANDLE h = static_cast<HANDLE>(impl_);
  impl_ = nullptr;
  bool ok = CloseHandle(h) != 0;
  if (fault::Take(fault::Kind::kFileClose)) return false;
  return ok;
}

void File::Release() {
  if (impl_ != nullptr) CloseHandle(static_cast<HANDLE>(impl_));
  impl_ = nullptr;
}

FileFacts StatFile(const Unit* path) {
  FileFacts facts;
  if (path == nullptr || path[0] == 0) return facts;
  DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return facts;
  facts.exists = true;
  facts.regular = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  facts.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  HANDLE h = OpenHandle(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (h != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 0) {
      facts.links = info.nNumberOfLinks;
    }
    CloseHandle(h);
  }
  return facts;
}

// "\\?\C:\x" -> "C:\x" and "\\?\UNC\s\x" -> "\\s\x", so that a resolved
// link compares with the full path of the same file.
std::u16string WithoutLongPrefix(const std::u16string& path) {
  if (path.compare(0, 8, u"\\\\?\\UNC\\") == 0) return u"\\" + path.substr(7);
  if (path.compare(0, 4, u"\\\\?\\") == 0) return path.substr(4);
  return path;
}

std::u16string ResolvePath(const Unit* path) {
  if (path == nullptr || path[0] == 0) return std::u16string();
  std::u16string full = FullPath(path);
  // Only a link is followed. Every other path keeps its full form, which
  // does not depend on the file's state at the moment: a file that another
  // thread is replacing still gets the same lock key.
  FinalPathFn final_path = FinalPathFunction();
  DWORD attributes = Attributes(path);
  if (!IsNtPlatform() || final_path == nullptr ||
      attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return full;
  }
  HANDLE h = CreateFileW(W(path), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return full;
  std::u16string out(MAX_PATH, u'\0');
  DWORD n = final_path(h, reinterpret_cast<wchar_t*>(&out[0]),
                       static_cast<DWORD>(out.size()), 0);
  if (n >= out.size()) {
    out.resize(n + 1);
    n = final_path(h, reinterpret_cast<wchar_t*>(&out[0]),
                   static_cast<DWORD>(out.size()), 0);
  }
  CloseHandle(h);
  if (n == 0 || n >= out.size()) return full;
  out.resize(n);
  return WithoutLongPrefix(out);
}

std::u16string FileLockKey(const std::u16string& resolved) {
  std::u16string key = resolved;
  if (!key.empty()) {
    CharUpperBuffW(reinterpret_cast<wchar_t*>(&key[0]),
                   static_cast<DWORD>(key.size()));
  }
  return key;
}

bool MakeTempFileBeside(const Unit* path, std::u16string* temp) {
  if (path == nullptr || path[0] == 0) return false;
  std::u16string name = path;
  std::u16string::size_type slash = name.find_last_of(u"\\/");
  std::u16string folder = slash == std::u16string::npos
                              ? std::u16string()
                              : name.substr(0, slash + 1);
  static volatile LONG counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[40];
    wsprintfW(suffix, L"~pel%lx%lx.tmp", GetCurrentThreadId(),
              static_cast<unsigned long>(InterlockedIncrement(&counter)));
    std::u16string candidate = folder + reinterpret_cast<const Unit*>(suffix);
    HANDLE h = OpenHandle(candidate.c_str(), GENERIC_WRITE, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      *temp = candidate;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  return false;
}

bool ReplaceWith(const Unit* source, const Unit* target) {
  if (fault::Take(fault::Kind::kFileReplace)) return false;
  if (!IsNtPlatform()) {
    std::string from = ToAnsi(source);
    std::string to = ToAnsi(target);
    DeleteFileA(to.c_str());
    return MoveFileA(from.c_str(), to.c_str()) != 0;
  }
  std::lock_guard<std::mutex> hold(OpenReplaceGuard());
  // Another program may hold the file for a moment without sharing delete
  // access; a few short retries ride that out.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (GetFileAttributesW(W(target)) != INVALID_FILE_ATTRIBUTES) {
      if (ReplaceFileW(W(target), W(source), nullptr, 0, nullptr, nullptr)) {
        return true;
      }
    } else if (MoveFileExW(
                   W(source), W(target),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
        error != ERROR_LOCK_VIOLATION) {
      return false;
    }
    Sleep(5);
  }
  return false;
}

bool RemoveFile(const Unit* path) {
  if (path == nullptr || path[0] == 0) return false;
  if (IsNtPlatform()) return DeleteFileW(W(path)) != 0;
  return DeleteFileA(ToAnsi(path).c_str()) != 0;
}

}  // namespace platform
