/*
 * Serialises every write to standard output and standard error behind one mutex and flushes after
 * each, so lines from different threads reach the streams whole.
 */
#include "host/output.h"

#include <cstdio>

namespace host {

void Output::Line(const std::string& line) { Text(line + "\n"); }

void Output::Text(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void Output::Error(const std::string& message) {
  ErrorLine("pellorin-host: " + message);
}

void Output::ErrorLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Anything still buffered on standard output is flushed first, so it appears before the error
  // line.
  std::fflush(stdout);
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace host
