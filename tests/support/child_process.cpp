/*
 * Finds programs of the build beside the test executable or in its parent folder, and runs them as
 * child processes with one of their output streams piped back, through CreateProcess on Windows
 * and fork and execv natively. ReadLine reads from the pipe in blocks, keeps what follows the last
 * line end in pending_, and hands out one line per call. Wait reaps the process and clears its
 * handle, so the destructor, which kills a child that still runs, never waits twice.
 */
#include "tests/support/child_process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pellorin_test {
namespace {

#ifdef _WIN32
const char kSeparator = '\\';

std::string ExecutableFolder() {
  char path[MAX_PATH];
  // When the call fails, n is 0, so the folder becomes ".".
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  std::size_t slash = s.find_last_of("\\/");
  return slash == std::string::npos ? "." : s.substr(0, slash);
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// One argument as the C runtime splits a command line: quoted, with
// backslashes doubled before a quote.
std::string Quoted(const std::string& arg) {
  // Worked example: a\"b becomes "a\\\"b", since the one backslash before the quote is doubled and
  // the quote gets its own escape; a trailing backslash is doubled because the closing quote
  // follows it.
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}
#else
const char kSeparator = '/';

std::string ExecutableFolder() {
  char path[4096];
  // readlink writes no terminating nul, so the string takes its length from n; a failure (-1)
  // gives "".
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  std::string s(path, n > 0 ? static_cast<std::size_t>(n) : 0);
  std::size_t slash = s.find_last_of('/');
  return slash == std::string::npos ? "." : s.substr(0, slash);
}

// Unlike the Windows check, the file must also be executable.
bool Exists(const std::string& path) { return access(path.c_str(), X_OK) == 0; }
#endif

}  // namespace

std::string FindProgram(const std::string& program) {
  const std::string folder = ExecutableFolder();
  // For a folder /b/tests the parent is /b, and the folder itself is searched first.
  const std::size_t slash = folder.find_last_of("\\/");
  const std::string parent =
      slash == std::string::npos ? "." : folder.substr(0, slash);
  for (const std::string& dir : {folder, parent}) {
    const std::string path = dir + kSeparator + program;
    if (Exists(path)) return path;
  }
  return std::string();
}

std::string ProgramName(const std::string& name) {
#ifdef _WIN32
  return name + ".exe";
#else
  return name;
#endif
}

#ifdef _WIN32
bool ChildProcess::Start(const std::string& program,
                         const std::vector<std::string>& args, Stream stream) {
  const std::string path = FindProgram(program);
  if (path.empty()) return false;
  std::string command = Quoted(path);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  // The handles are inheritable so that the child receives the write end.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
  // The child must not inherit the read end; only the write end goes to it.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  const bool errors = stream == Stream::kError;
  // The stream that is not read stays on the test's own handle.
  startup.hStdOutput = errors ? GetStdHandle(STD_OUTPUT_HANDLE) : write_end;
  startup.hStdError = errors ? write_end : GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION info{};
  const BOOL started =
      CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                     nullptr, &startup, &info);
  // The parent's copy of the write end is closed so that ReadFile reports the end once the child
  // exits, instead of blocking for ever.
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return false;
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  output_ = read_end;
  return true;
}

bool ChildProcess::ReadLine(std::string* line) {
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      *line = pending_.substr(0, end);
      // Windows lines may end in CR LF; the native ReadLine keeps any CR.
      if (!line->empty() && line->back() == '\r') line->pop_back();
      pending_.erase(0, end + 1);
      return true;
    }
    char block[256];
    DWORD got = 0;
    // A broken pipe or zero bytes ends the stream; a last line without a line end stays in
    // pending_ and is never returned.
    if (output_ == nullptr ||
        !ReadFile(static_cast<HANDLE>(output_), block, sizeof block, &got,
                  nullptr) ||
        got == 0) {
      return false;
    }
    pending_.append(block, got);
  }
}

int ChildProcess::Wait() {
  if (process_ == nullptr) return -1;
  WaitForSingleObject(static_cast<HANDLE>(process_), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(static_cast<HANDLE>(process_), &code);
  CloseHandle(static_cast<HANDLE>(process_));
  process_ = nullptr;
  return static_cast<int>(code);
}

ChildProcess::~ChildProcess() {
  if (process_ != nullptr) {
    TerminateProcess(static_cast<HANDLE>(process_), 1);
    Wait();
  }
  if (output_ != nullptr) CloseHandle(static_cast<HANDLE>(output_));
}
#else
bool ChildProcess::Start(const std::string& program,
                         const std::vector<std::string>& args, Stream stream) {
  const std::string path = FindProgram(program);
  if (path.empty()) return false;
  int ends[2];
  if (pipe(ends) != 0) return false;
  std::vector<char*> argv;
  // The pointers point into path and args, which outlive the fork; the child gets its own copy.
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(ends[1], stream == Stream::kError ? 2 : 1);
    close(ends[0]);
    close(ends[1]);
    execv(path.c_str(), argv.data());
    // 127 when execv fails; _exit skips the exit handlers and stdio buffers copied from the
    // parent.
    _exit(127);
  }
  // Closing the parent's write end lets read return 0 once the child exits.
  close(ends[1]);
  if (pid_ < 0) {
    close(ends[0]);
    return false;
  }
  output_ = ends[0];
  return true;
}

bool ChildProcess::ReadLine(std::string* line) {
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      *line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    char block[256];
    const ssize_t got = output_ < 0 ? 0 : read(output_, block, sizeof block);
    if (got <= 0) return false;
    pending_.append(block, static_cast<std::size_t>(got));
  }
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // A child ended by a signal, such as the destructor's SIGKILL, gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (output_ >= 0) close(output_);
}
#endif

}  // namespace pellorin_test
