// ChildProcess: a helper program that a test starts as a process of its
// own (CreateProcess on Windows, fork and exec natively), reading its
// standard output line by line. Test support only.
#pragma once
#include <string>
#include <vector>

namespace pellorin_test {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // ends the process if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Which of the program's streams ReadLine reads; the other one goes to
  // the test's own.
  enum class Stream { kOutput, kError };
  // Starts program, which is looked for beside the test executable and in
  // the folder above it (where the build puts its programs), with args.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             Stream stream = Stream::kOutput);
  // The next line of the stream it reads, without the line end; false once
  // that stream has ended.
  bool ReadLine(std::string* line);
  // Waits for the process to end; its exit code (-1 when unknown).
  int Wait();

 private:
  std::string pending_;
#ifdef _WIN32
  void* process_ = nullptr;
  void* output_ = nullptr;
#else
  int pid_ = -1;
  int output_ = -1;
#endif
};

// The name of a program of the build: "name.exe" on Windows.
std::string ProgramName(const std::string& name);
// The path of program (with its ".exe"), beside the test executable or in
// the folder above it; "" when it is in neither.
std::string FindProgram(const std::string& program);

}  // namespace pellorin_test
