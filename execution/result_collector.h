// ResultCollector: the name-value pairs that a synchronous call's command
// delivers, collected for its caller. The command thread adds them; the
// calling thread takes them once the command is done (or was ended).
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/plugin_string.h"
#include "platform/mutex.h"

namespace pellorin {

class ResultCollector {
 public:
  using Pair = std::pair<PluginString, PluginString>;

  explicit ResultCollector(
      platform::MutexKind lock_kind = platform::MutexKind::kRecoverable)
      : lock_(lock_kind) {}
  ResultCollector(const ResultCollector&) = delete;
  ResultCollector& operator=(const ResultCollector&) = delete;

  void Add(PluginString name, PluginString value);
  // Every pair, oldest first; the collector is empty afterwards.
  std::vector<Pair> TakeAll();
  std::int32_t Count();

 private:
  platform::Mutex lock_;
  std::vector<Pair> pairs_;
};

}  // namespace pellorin
