// The Windows file services: kernel file handles opened by UTF-16 name on
// the NT family and by ANSI name otherwise, with every sharing mode allowed
// (also delete, so that a reader never blocks the replace of a rewrite).
#include "platform/file.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/fault_state.h"
#include "platform/system_errors.h"
#include "platform/win32/file_security.h"

namespace platform {
namespace {

const wchar_t* W(const Unit* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The errors of a file that another program holds for a moment.
bool Held(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Runs attempt until it succeeds, until it fails with an error that
// keep_trying does not accept, or for about 2 s. The pauses between
// attempts grow from 1 to 25 ms: a hold of a scanner is waited out without
// spinning, and a file that readers open again and again is caught between
// two of them (Wine refuses a rename over a file that any process has open,
// even one that shares delete access). The last error is the last
// attempt's.
template <typename Attempt, typename KeepTrying>
bool Retrying(Attempt attempt, KeepTrying keep_trying) {
  constexpr DWORD kRetryMs = 2000;
  const DWORD start = GetTickCount();
  for (DWORD n = 1;; ++n) {
    if (attempt()) return true;
    const DWORD error = GetLastError();
    if (GetTickCount() - start >= kRetryMs || !keep_trying(error)) {
      return false;
    }
    Sleep(n < 25 ? n : 25);
    SetLastError(error);
  }
}

HANDLE OpenHandle(const Unit* path, DWORD access, DWORD disposition,
                  DWORD flags) {
  return CreateFileW(W(path), access, kShareAll, nullptr, disposition, flags,
                     nullptr);
}

// OpenHandle, retried while another program holds the file.
HANDLE OpenHandleRetrying(const Unit* path, DWORD access, DWORD disposition,
                          DWORD flags) {
  HANDLE h = INVALID_HANDLE_VALUE;
  Retrying(
      [&] {
        h = OpenHandle(path, access, disposition, flags);
        return h != INVALID_HANDLE_VALUE;
      },
      Held);
  return h;
}

DWORD Attributes(const Unit* path) { return GetFileAttributesW(W(path)); }

std::u16string FullPath(const Unit* path) {
  DWORD n = GetFullPathNameW(W(path), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::u16string out(n, u'\0');
  n = GetFullPathNameW(W(path), n, reinterpret_cast<wchar_t*>(&out[0]),
                       nullptr);
  out.resize(n);
  return out;
}

using FinalPathFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
using InfoExFn = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);
using SetInfoFn = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);

// The functions of Vista and later, null where the system has none. Looked
// up once (see PrepareFileServices).
struct LaterFunctions {
  FinalPathFn final_path;
  InfoExFn info_ex;
  SetInfoFn set_info;  // SetFileInformationByHandle
};

const LaterFunctions& Later() {
  static const LaterFunctions functions = [] {
    const HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    LaterFunctions f;
    f.final_path = reinterpret_cast<FinalPathFn>(reinterpret_cast<void*>(
        GetProcAddress(kernel32, "GetFinalPathNameByHandleW")));
    f.info_ex = reinterpret_cast<InfoExFn>(reinterpret_cast<void*>(
        GetProcAddress(kernel32, "GetFileInformationByHandleEx")));
    f.set_info = reinterpret_cast<SetInfoFn>(reinterpret_cast<void*>(
        GetProcAddress(kernel32, "SetFileInformationByHandle")));
    return f;
  }();
  return functions;
}

FinalPathFn FinalPathFunction() { return Later().final_path; }

// The canonical path of an open file or folder, "\\?\" form; empty when the
// system cannot tell.
std::u16string FinalPath(HANDLE h) {
  FinalPathFn final_path = FinalPathFunction();
  if (final_path == nullptr) return std::u16string();
  std::u16string out(MAX_PATH, u'\0');
  DWORD n = final_path(h, reinterpret_cast<wchar_t*>(&out[0]),
                       static_cast<DWORD>(out.size()), 0);
  if (n >= out.size()) {
    out.resize(n + 1);
    n = final_path(h, reinterpret_cast<wchar_t*>(&out[0]),
                   static_cast<DWORD>(out.size()), 0);
  }
  if (n == 0 || n >= out.size()) return std::u16string();
  out.resize(n);
  return out;
}

// What a rewrite needs to know of an open file: its number of names, and
// whether it is a folder.
struct NameCount {
  DWORD links = 0;  // 0: unknown
  bool folder = false;
};

// Asks the file alone (FileStandardInfo, Vista and later), not its volume
// as GetFileInformationByHandle does, which under Wine costs about 0.5 ms a
// call (measured), several times the rest of a tiny file's lock.
NameCount NamesOf(HANDLE h) {
  struct StandardInfo {  // FILE_STANDARD_INFO
    LARGE_INTEGER allocation_size;
    LARGE_INTEGER end_of_file;
    DWORD number_of_links;
    BOOLEAN delete_pending;
    BOOLEAN directory;
  };
  constexpr int kFileStandardInfo = 1;
  const InfoExFn info_ex = Later().info_ex;
  NameCount count;
  StandardInfo standard;
  if (info_ex != nullptr &&
      info_ex(h, kFileStandardInfo, &standard, sizeof standard)) {
    count.links = standard.number_of_links;
    count.folder = standard.directory != 0;
    return count;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) {
    count.links = info.nNumberOfLinks;
    count.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  return count;
}

// "\\?\C:\x" -> "C:\x" and "\\?\UNC\s\x" -> "\\s\x".
std::u16string WithoutLongPrefix(const std::u16string& path) {
  if (path.compare(0, 8, u"\\\\?\\UNC\\") == 0) return u"\\" + path.substr(7);
  if (path.compare(0, 4, u"\\\\?\\") == 0) return path.substr(4);
  return path;
}

// The form a rewrite uses: without the prefix where the path, with the name
// of a temporary file beside it, stays short enough to need none.
std::u16string UsablePath(const std::u16string& final_path) {
  std::u16string plain = WithoutLongPrefix(final_path);
  return plain.size() + 48 < MAX_PATH ? plain : final_path;
}

std::u16string Upper(std::u16string text) {
  if (!text.empty()) {
    CharUpperBuffW(reinterpret_cast<wchar_t*>(&text[0]),
                   static_cast<DWORD>(text.size()));
  }
  return text;
}

// The folder part of a path, with its last separator, and the name.
void SplitPath(const std::u16string& path, std::u16string* folder,
               std::u16string* leaf) {
  std::u16string::size_type slash = path.find_last_of(u"\\/");
  *folder = slash == std::u16string::npos ? std::u16string()
                                          : path.substr(0, slash + 1);
  *leaf = slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string Hex(unsigned long value) {
  wchar_t text[16];
  wsprintfW(text, L"%lx", value);
  return reinterpret_cast<const Unit*>(text);
}

bool Rename(const Unit* from, const Unit* to, DWORD flags) {
  // A failure injected by a test, as if the system had refused.
  if (fault::Take(fault::Kind::kFileReplace)) {
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  return MoveFileExW(W(from), W(to), flags) != 0;
}

// A rename retried while a program holds either file. Access denied is
// retried too, as a scanner holding the target causes it, unless the
// target is read-only, which no retry changes.
bool RenameRetrying(const Unit* from, const Unit* to, DWORD flags) {
  return Retrying([&] { return Rename(from, to, flags); },
                  [&](DWORD error) {
                    if (Held(error)) return true;
                    if (error != ERROR_ACCESS_DENIED) return false;
                    const DWORD attributes = Attributes(to);
                    return attributes == INVALID_FILE_ATTRIBUTES ||
                           (attributes & FILE_ATTRIBUTE_READONLY) == 0;
                  });
}

}  // namespace

void PrepareFileServices() {
  Later();
  DaclsMapToPermissionBits();
}

File::~File() {
  if (impl_ != nullptr) CloseHandle(static_cast<HANDLE>(impl_));
}

bool File::Open(const Unit* path, Mode mode) {
  if (impl_ != nullptr) Close();
  if (fault::Take(fault::Kind::kFileOpen)) {
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  if (path == nullptr || path[0] == 0) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  if (mode == Mode::kWrite) {
    // Not CREATE_ALWAYS, which fails on a hidden or system file unless the
    // call repeats its attributes: the file is emptied below instead.
    access = GENERIC_WRITE;
    disposition = OPEN_ALWAYS;
  } else if (mode == Mode::kCreateNew) {
    access = GENERIC_WRITE;
    disposition = CREATE_NEW;
  } else if (mode == Mode::kOverwrite) {
    access = GENERIC_WRITE;
  }
  HANDLE h =
      OpenHandleRetrying(path, access, disposition, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) {
    // A folder opened as a file is refused as access denied: say what it is.
    const DWORD error = GetLastError();
    const DWORD attributes = Attributes(path);
    SetLastError(error == ERROR_ACCESS_DENIED &&
                         attributes != INVALID_FILE_ATTRIBUTES &&
                         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                     ? kErrorDirectory
                     : error);
    return false;
  }
  // A device (COM1, AUX, NUL) or a pipe would block a read or take a
  // write: nothing moves before the handle is known to be a disk file.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    SetLastError(kErrorBadDevice);
    return false;
  }
  if (mode == Mode::kWrite && !SetEndOfFile(h)) {
    const DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return false;
  }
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
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  while (n > 0) {
    DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    DWORD put = 0;
    if (!WriteFile(static_cast<HANDLE>(impl_), p, chunk, &put, nullptr)) {
      return false;
    }
    if (put == 0) {
      SetLastError(ERROR_WRITE_FAULT);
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

bool File::Reserve(std::uint64_t size) {
  if (impl_ == nullptr) return false;
  const HANDLE h = static_cast<HANDLE>(impl_);
  LARGE_INTEGER now;
  if (!GetFileSizeEx(h, &now)) return false;
  const std::uint64_t old_size = static_cast<std::uint64_t>(now.QuadPart);
  // Only a file that grows needs room; a smaller allocation would cut it.
  if (old_size >= size) return true;
  constexpr int kFileAllocationInfo = 5;
  FILE_ALLOCATION_INFO allocation;
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  const SetInfoFn set_info = Later().set_info;
  if (set_info != nullptr &&
      set_info(h, kFileAllocationInfo, &allocation, sizeof allocation)) {
    return true;
  }
  const DWORD error = GetLastError();
  if (set_info != nullptr && error != ERROR_CALL_NOT_IMPLEMENTED &&
      error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED) {
    return false;  // the disk is full
  }
  // No way to reserve (Wine has none): the new room is written with zeros
  // past the old end, which the rewrite then overwrites; the bytes of the
  // file stay as they are, and a full disk cuts the zeros off again.
  // Zero-initialised storage (not read-only data, which would add its
  // size to the module).
  static char kZeros[64 * 1024];
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(old_size);
  bool ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) != 0;
  for (std::uint64_t left = size - old_size; ok && left > 0;) {
    const DWORD chunk =
        left < sizeof kZeros ? static_cast<DWORD>(left) : sizeof kZeros;
    DWORD put = 0;
    ok = WriteFile(h, kZeros, chunk, &put, nullptr) != 0;
    if (ok && put < chunk) {  // a short write: the disk is full
      SetLastError(ERROR_DISK_FULL);
      ok = false;
    }
    left -= chunk;
  }
  const DWORD write_error = GetLastError();
  if (!ok) SetSize(old_size);
  at.QuadPart = 0;
  SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
  if (!ok) SetLastError(write_error);
  return ok;
}

bool File::SetSize(std::uint64_t size) {
  if (impl_ == nullptr) return false;
  const HANDLE h = static_cast<HANDLE>(impl_);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

bool File::CreateLive(const Unit* name) {
  if (impl_ != nullptr) Close();
  // A failure injected by a test: a folder that takes no new file.
  if (fault::Take(fault::Kind::kFileOpen)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (name == nullptr || name[0] == 0) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // Not shared for deletion: while it is open, no cleanup of leftovers
  // (ours, or another process's) can remove it. It is moved into place
  // through this handle (DELETE), and given its attributes and security
  // through it.
  const HANDLE h = CreateFileW(
      W(name), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC | READ_CONTROL,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  impl_ = h;
  return true;
}

bool File::Close() {
  if (impl_ == nullptr) return false;
  HANDLE h = static_cast<HANDLE>(impl_);
  impl_ = nullptr;
  bool ok = CloseHandle(h) != 0;
  if (fault::Take(fault::Kind::kFileClose)) {
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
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
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A device or pipe has no attributes, but it is there: no file may be
    // made in its name.
    HANDLE h = OpenHandle(path, 0, OPEN_EXISTING, 0);
    if (h != INVALID_HANDLE_VALUE) {
      facts.exists = GetFileType(h) != FILE_TYPE_DISK;
      CloseHandle(h);
    }
    return facts;
  }
  facts.exists = true;
  facts.regular = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  facts.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  facts.attributes = attributes;
  HANDLE h = OpenHandle(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (h != INVALID_HANDLE_VALUE) {
    const NameCount names = NamesOf(h);
    if (names.links > 0) facts.links = names.links;
    CloseHandle(h);
  }
  return facts;
}

RewriteTarget ResolveRewriteTarget(const Unit* path) {
  RewriteTarget out;
  if (path == nullptr || path[0] == 0) return out;
  const std::u16string full = FullPath(path);
  out.path = full;
  out.key = u"P:" + Upper(full);
  if (FinalPathFunction() == nullptr) return out;
  // An open handle names the file itself, whatever spelling, link or
  // junction led to it. No data access is asked for, so even a file held
  // without sharing opens.
  HANDLE h = CreateFileW(W(full.c_str()), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    const std::u16string final_path = FinalPath(h);
    const NameCount names = NamesOf(h);
    BY_HANDLE_FILE_INFORMATION info;
    // Only a file with several names is known by its identity.
    const bool identity = names.links > 1 && !names.folder &&
                          GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!final_path.empty()) {
      out.path = UsablePath(final_path);
      out.key = u"P:" + Upper(WithoutLongPrefix(final_path));
    }
    // The file index alone, without the volume's serial number, which
    // Wine gives per drive letter: two names of one file on C: and Z:
    // must take one lock. Files of two volumes that share an index only
    // wait for each other.
    if (identity) {
      out.key =
          u"I:" + Hex(info.nFileIndexHigh) + u":" + Hex(info.nFileIndexLow);
    }
    return out;
  }
  // No file (yet): its folder's canonical path and its name, which is what
  // the file's own canonical path will be once it exists.
  std::u16string folder, leaf;
  SplitPath(full, &folder, &leaf);
  if (folder.empty() || leaf.empty()) return out;
  h = CreateFileW(W(folder.c_str()), 0, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  std::u16string final_folder = FinalPath(h);
  CloseHandle(h);
  if (final_folder.empty()) return out;
  if (final_folder.back() != u'\\') final_folder += u'\\';
  out.path = UsablePath(final_folder + leaf);
  out.key = u"P:" + Upper(WithoutLongPrefix(final_folder + leaf));
  return out;
}

std::vector<std::u16string> NamesBeside(const Unit* path, const Unit* part) {
  std::vector<std::u16string> names;
  if (path == nullptr || path[0] == 0) return names;
  std::u16string folder, leaf;
  SplitPath(path, &folder, &leaf);
  const std::u16string pattern =
      folder + u"*" + std::u16string(part == nullptr ? u"" : part) + u"*";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(W(pattern.c_str()), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // The pattern also matches short names: the caller looks at the long
    // name, which is what comes back.
    const std::u16string name = reinterpret_cast<const Unit*>(found.cFileName);
    if (name != u"." && name != u"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

bool RemoveUnheld(const Unit* path) {
  if (path == nullptr || path[0] == 0) return false;
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  // A live writer's temporary file is open without sharing deletion: the
  // delete fails on it and succeeds only on one nobody holds.
  return DeleteFileW(W(path)) != 0;
}

struct FileAccess {
  static HANDLE Handle(const File& file) {
    return static_cast<HANDLE>(file.impl_);
  }
};

namespace {

// Gives the open file h the name target: the file itself moves, whatever
// someone put under its old name meanwhile. Retried as a rename by name
// is. Without SetFileInformationByHandle (before Vista) the handle is
// closed and the file moved by name, which is all such a system offers.
bool RenameHandle(File& file, const Unit* source, const Unit* target,
                  bool replace) {
  const SetInfoFn set_info = Later().set_info;
  if (set_info == nullptr) {
    file.Release();
    return RenameRetrying(
        source, target,
        MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0));
  }
  const HANDLE h = FileAccess::Handle(file);
  std::u16string name = target;
  // FILE_RENAME_INFO, with room for the name.
  struct RenameInfo {
    DWORD replace;  // ReplaceIfExists, a BOOLEAN padded as the union is
    HANDLE root;
    DWORD name_bytes;
    WCHAR name[1];
  };
  std::string block(sizeof(RenameInfo) + name.size() * sizeof(WCHAR), '\0');
  RenameInfo* info = reinterpret_cast<RenameInfo*>(&block[0]);
  info->replace = replace ? 1 : 0;
  info->root = nullptr;
  info->name_bytes = static_cast<DWORD>(name.size() * sizeof(WCHAR));
  CopyMemory(info->name, name.c_str(), name.size() * sizeof(WCHAR));
  constexpr int kFileRenameInfo = 3;
  const bool renamed = Retrying(
      [&] {
        if (fault::Take(fault::Kind::kFileReplace)) {
          SetLastError(ERROR_GEN_FAILURE);
          return false;
        }
        return set_info(h, kFileRenameInfo, info,
                        static_cast<DWORD>(block.size())) != 0;
      },
      [&](DWORD error) {
        if (Held(error)) return true;
        if (error != ERROR_ACCESS_DENIED) return false;
        const DWORD attributes = Attributes(target);
        return attributes == INVALID_FILE_ATTRIBUTES ||
               (attributes & FILE_ATTRIBUTE_READONLY) == 0;
      });
  if (renamed) FlushFileBuffers(h);  // as MOVEFILE_WRITE_THROUGH would
  return renamed;
}

// The temporary file is closed after the rename, once its content is
// flushed, when a failed close loses nothing. A close failure that a test
// injects is taken before the rename, where the original can still stay.
bool CloseCanFail() {
  if (!fault::Take(fault::Kind::kFileClose)) return true;
  SetLastError(ERROR_GEN_FAILURE);
  return false;
}

// Sets the attributes of the open file h; the times stay (0: unchanged).
bool SetAttributesOf(HANDLE h, const Unit* name, DWORD attributes) {
  const SetInfoFn set_info = Later().set_info;
  if (set_info == nullptr) {
    // No way by handle on such a system.
    return SetFileAttributesW(W(name), attributes) != 0;
  }
  FILE_BASIC_INFO basic;
  ZeroMemory(&basic, sizeof basic);
  basic.FileAttributes = attributes;
  constexpr int kFileBasicInfo = 0;
  return set_info(h, kFileBasicInfo, &basic, sizeof basic) != 0;
}

}  // namespace

bool GiveTraitsOf(File& file, const Unit* name, const FileFacts& target,
                  const Unit* target_path) {
  // What the file keeps across the rename, as ReplaceFileW would keep it.
  const DWORD kept =
      target.attributes &
      (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  const DWORD wanted = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
  const HANDLE h = FileAccess::Handle(file);
  return SetAttributesOf(h, name, wanted) && CopyExplicitDacl(target_path, h);
}

bool GiveNewFileTraits(File&, const Unit*) { return true; }

bool IsNamed(File& file, const Unit* name) {
  const HANDLE h = FileAccess::Handle(file);
  // Closed by a rename by name (before Vista): the name is all there is to
  // look at.
  if (h == nullptr) return Attributes(name) != INVALID_FILE_ATTRIBUTES;
  const HANDLE named = CreateFileW(
      W(name), 0, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION mine, found;
  const bool same = GetFileInformationByHandle(h, &mine) &&
                    GetFileInformationByHandle(named, &found) &&
                    mine.dwVolumeSerialNumber == found.dwVolumeSerialNumber &&
                    mine.nFileIndexHigh == found.nFileIndexHigh &&
                    mine.nFileIndexLow == found.nFileIndexLow;
  CloseHandle(named);
  return same;
}

bool MoveOpenFile(File& file, const Unit* source, const Unit* target,
                  bool replace) {
  if (!CloseCanFail()) return false;
  if (replace) fault::PauseAt(fault::Step::kBeforeRename);
  if (!RenameHandle(file, source, target, replace)) return false;
  if (replace) fault::PauseAt(fault::Step::kAfterRename);
  return true;
}

bool RemoveFile(const Unit* path) {
  if (path == nullptr || path[0] == 0) return false;
  return DeleteFileW(W(path)) != 0;
}

}  // namespace platform
