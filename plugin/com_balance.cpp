#include "plugin/com_balance.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "platform/thread.h"

namespace pellorin {

namespace {

// One note per loaded name whose OnLoad initialised COM: the thread that
// owes the CoUninitialize. Names are few, so a list will do.
struct Notes {
  // Only host threads inside OnLoad and OnUnload take it.
  platform::Mutex lock{platform::MutexKind::kLight};
  std::vector<std::pair<PluginString, std::uint32_t>> owed;
};

Notes& TheNotes() {
  static Notes notes;
  return notes;
}

}  // namespace

void InitialiseComFor(const PluginString& key) {
  if (!platform::CoInitialize()) return;
  Notes& notes = TheNotes();
  platform::MutexLock hold(notes.lock);
  notes.owed.emplace_back(key, platform::CurrentThreadId());
}

void BalanceComFor(const PluginString& key) {
  bool owed_here = false;
  {
    Notes& notes = TheNotes();
    platform::MutexLock hold(notes.lock);
    for (auto it = notes.owed.begin(); it != notes.owed.end(); ++it) {
      if (it->first.Compare(key) != 0) continue;
      owed_here = it->second == platform::CurrentThreadId();
      notes.owed.erase(it);
      break;
    }
  }
  if (owed_here) platform::CoUninitialize();
}

}  // namespace pellorin
