// Per-thread last error of the stand-in, as the Windows thread block keeps it.
#include "platform/posix/last_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/thread.h"

namespace platform {
namespace {
// Each thread keeps its own code, starting at 0, so one thread's failure never changes what
// another reads.
thread_local std::uint32_t last_error = 0;
}  // namespace

void SetLastError(std::uint32_t code) { last_error = code; }
std::uint32_t LastError() { return last_error; }

void SetLastErrorFromErrno(int error, const char* name) {
  // Any errno value not listed below is left as this general failure code.
  std::uint32_t code = kErrorGenFailure;
  switch (error) {
    case ENOENT: {
      code = kErrorFileNotFound;
      if (name != nullptr) {
        // The folder is the name up to and including its last slash, or "." when there is no
        // slash. For "a/b/c.txt" it is "a/b/": if "a/b/" cannot be stat'ed, the result is path not
        // found; otherwise it is file not found.
        std::string folder = name;
        const std::string::size_type slash = folder.rfind('/');
        folder = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0) code = kErrorPathNotFound;
      }
      break;
    }
    case ENOTDIR:
      code = kErrorPathNotFound;
      break;
    case EACCES:
    case EPERM:
    // Opening a directory as a file is reported as access denied, not as a separate code.
    case EISDIR:
      code = kErrorAccessDenied;
      break;
    case EMFILE:
    case ENFILE:
      code = kErrorTooManyOpenFiles;
      break;
    case ENOMEM:
      code = kErrorNotEnoughMemory;
      break;
    case EROFS:
      code = kErrorWriteProtect;
      break;
    case EIO:
      code = kErrorIoDevice;
      break;
    case EWOULDBLOCK:
      code = kErrorSharingViolation;  // another open's exclusive flock
      break;
    case EEXIST:
      code = kErrorFileExists;
      break;
    case ENOSPC:
    case EDQUOT:
      code = kErrorDiskFull;
      break;
    case ENAMETOOLONG:
      code = kErrorFilenameExcedRange;
      break;
    case EINVAL:
      code = kErrorInvalidParameter;
      break;
    case EXDEV:
      code = kErrorNotSameDevice;
      break;
    default:
      break;
  }
  // The code is stored once, after the switch, so every errno value sets exactly one value.
  last_error = code;
}

}  // namespace platform
