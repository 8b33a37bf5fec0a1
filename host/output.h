// Standard output and standard error shared by the main thread and the
// window threads that print trace lines; whole lines never interleave.
#pragma once
#include <mutex>
#include <string>

namespace host {

class Output {
 public:
  // Writes `line` and a line feed to standard output.
  void Line(const std::string& line);
  // Writes `text` as it stands to standard output.
  void Text(const std::string& text);
  // Writes "pellorin-host: " + message and a line feed to standard error.
  void Error(const std::string& message);
  // Writes `line` and a line feed to standard error.
  void ErrorLine(const std::string& line);

 private:
  std::mutex mutex_;
};

}  // namespace host
