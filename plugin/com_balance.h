// What OnLoad and OnUnload do to the host thread's COM: OnLoad of a new
// name initialises COM on its calling thread, and OnUnload of that name
// undoes it only where that initialisation succeeded and only on the same
// thread. A thread of the multithreaded apartment (where CoInitialize
// fails) stays in it, a thread without COM ends the pair without COM, and
// an OnUnload on another thread leaves that thread alone.
#pragma once

#include "foundation/plugin_string.h"

namespace pellorin {

// OnLoad of a new name (key as the instance table has it): initialises COM
// on the calling thread and notes whether one CoUninitialize is owed, and on
// which thread.
void InitialiseComFor(const PluginString& key);
// OnUnload of that name: balances the note of InitialiseComFor when the
// calling thread is the one it was made on, and forgets the note either
// way.
void BalanceComFor(const PluginString& key);

}  // namespace pellorin
