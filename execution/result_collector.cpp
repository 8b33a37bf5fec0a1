/*
 * Each operation holds lock_ for its whole run, so the command thread's adds and the caller's take
 * or count never interleave on pairs_.
 */
#include "execution/result_collector.h"

namespace pellorin {

void ResultCollector::Add(PluginString name, PluginString value) {
  platform::MutexLock hold(lock_);
  pairs_.emplace_back(std::move(name), std::move(value));
}

std::vector<ResultCollector::Pair> ResultCollector::TakeAll() {
  std::vector<Pair> taken;
  platform::MutexLock hold(lock_);
  // The swap empties pairs_ in constant time under the lock; taken was made before the lock was
  // taken, so no allocation happens while it is held.
  taken.swap(pairs_);
  return taken;
}

std::int32_t ResultCollector::Count() {
  platform::MutexLock hold(lock_);
  return static_cast<std::int32_t>(pairs_.size());
}

}  // namespace pellorin
