// The stand-in mutex: a standard mutex behind the seam's interface.
#include "platform/mutex.h"

#include <mutex>

namespace platform {

Mutex::Mutex() : impl_(new std::mutex) {}
Mutex::~Mutex() { delete static_cast<std::mutex*>(impl_); }
void Mutex::Lock() { static_cast<std::mutex*>(impl_)->lock(); }
void Mutex::Unlock() { static_cast<std::mutex*>(impl_)->unlock(); }

}  // namespace platform
