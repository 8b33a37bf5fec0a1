// The stand-in mutex: a standard mutex behind the seam's interface, whatever
// the kind (the stand-in terminates no thread that could hold one).
#include "platform/mutex.h"

#include <mutex>

namespace platform {

Mutex::Mutex(MutexKind kind) : impl_(new std::mutex), kind_(kind) {}
Mutex::~Mutex() { delete static_cast<std::mutex*>(impl_); }
void Mutex::Lock() { static_cast<std::mutex*>(impl_)->lock(); }
void Mutex::Unlock() { static_cast<std::mutex*>(impl_)->unlock(); }

}  // namespace platform
