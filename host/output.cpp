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
  std::lock_guard<std::mutex> lock(mutex_);
  std::fflush(stdout);
  const std::string line = "pellorin-host: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace host
