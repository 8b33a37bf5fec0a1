// The stand-in's window services over its in-process window registry. A
// message is handled on the sending thread; a per-window lock keeps one
// message at a time per window, as the window's own thread would.
#include "platform/window.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/last_error.h"
#include "platform/posix/stand_in_windows.h"

namespace platform {
namespace {

// The desktop has no Record: each function below checks for it before looking in the map. Handles
// of created windows start right above it.
constexpr Window kDesktop = 1;
const char kDesktopClass[] = "#32769";

// One window's state, held by shared_ptr so that a SendCopyData that has already taken the record
// keeps it alive after DestroyStandInWindow unlinks it. children keeps creation order, oldest
// first, since children are appended.
struct Record {
  Window parent = 0;
  std::string class_name;
  std::string text;
  stand_in::CopyDataHandler handler = nullptr;
  void* context = nullptr;
  std::vector<Window> children;  // Z order, top first
  // Recursive, so that a handler that sends to its own window on the same thread enters again
  // instead of blocking on itself.
  std::recursive_mutex delivery;
  // The SendCopyData calls that took this record and have not finished. It is changed only under
  // Registry::lock, and DestroyStandInWindow waits on it through Registry::idle.
  int in_flight = 0;
};

struct Registry {
  std::mutex lock;
  std::condition_variable idle;
  std::map<Window, std::shared_ptr<Record>> windows;
  std::vector<Window> top_level;  // Z order, top first
  // Only grows, so a destroyed window's handle is never given to a new window.
  Window next = kDesktop + 1;
};

// Never destroyed: windows may be messaged while the process exits.
Registry& Windows() {
  static Registry* registry = new Registry;
  return *registry;
}

// Deliveries running on this thread (a handler may send on to another
// window), so that a handler may destroy its own window without waiting for
// itself. Plain storage: a thread-local object with a destructor is
// registered at its first use under the dynamic loader's lock, which an
// unload of a library holds while it waits for this thread to send.
constexpr int kMaxNestedDeliveries = 64;
// delivering_depth counts every nested delivery, while only the first kMaxNestedDeliveries records
// are stored; a deeper delivery raises the depth but leaves no entry.
thread_local const Record* delivering[kMaxNestedDeliveries];
thread_local int delivering_depth = 0;

// The list that holds the children of parent, which is top_level for the desktop. Null when parent
// is unknown.
std::vector<Window>* SiblingsOf(Registry& r, Window parent) {
  if (parent == kDesktop) return &r.top_level;
  auto it = r.windows.find(parent);
  return it == r.windows.end() ? nullptr : &it->second->children;
}

// Unlinks w and its descendants; collects their records.
void Unlink(Registry& r, Window w, std::vector<std::shared_ptr<Record>>* gone) {
  auto it = r.windows.find(w);
  if (it == r.windows.end()) return;
  std::shared_ptr<Record> record = it->second;
  // Loops over a copy because unlinking a child erases it from record->children.
  for (Window child : std::vector<Window>(record->children))
    Unlink(r, child, gone);
  // Descendants are unlinked first, so gone lists them before the window itself: for window 5 with
  // child 6, gone is {6, 5}.
  if (std::vector<Window>* siblings = SiblingsOf(r, record->parent)) {
    siblings->erase(std::remove(siblings->begin(), siblings->end(), w),
                    siblings->end());
  }
  r.windows.erase(w);
  gone->push_back(record);
}

// Copies at most cap - 1 units plus a NUL and returns the count copied: "hello" with cap 3 gives
// "he" and 2. A null buf or cap <= 0 writes nothing and gives 0.
int CopyOut(const std::string& s, char* buf, int cap) {
  if (buf == nullptr || cap <= 0) return 0;
  const int n = std::min(static_cast<int>(s.size()), cap - 1);
  std::memcpy(buf, s.data(), static_cast<std::size_t>(n));
  buf[n] = '\0';
  return n;
}

}  // namespace

Window DesktopWindow() { return kDesktop; }

Window RelatedWindow(Window w, WindowRelation relation) {
  Registry& r = Windows();
  std::lock_guard<std::mutex> hold(r.lock);
  // For the desktop this is the front of top_level, which is the newest top-level window; for any
  // other window it is its oldest child.
  if (relation == WindowRelation::kChild) {
    const std::vector<Window>* children = SiblingsOf(r, w);
    return children == nullptr || children->empty() ? 0 : children->front();
  }
  // Every relation other than kChild gives the window after w in its parent's list, or 0 when w is
  // last or unknown.
  auto it = r.windows.find(w);
  if (it == r.windows.end()) return 0;
  const std::vector<Window>* siblings = SiblingsOf(r, it->second->parent);
  auto pos = std::find(siblings->begin(), siblings->end(), w);
  return pos == siblings->end() || pos + 1 == siblings->end() ? 0 : *(pos + 1);
}

int WindowClassName(Window w, char* buf, int cap) {
  Registry& r = Windows();
  std::lock_guard<std::mutex> hold(r.lock);
  if (w == kDesktop) return CopyOut(kDesktopClass, buf, cap);
  auto it = r.windows.find(w);
  // An empty class name also gives 0; only the last error marks an unknown window.
  if (it == r.windows.end()) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  return CopyOut(it->second->class_name, buf, cap);
}

bool WindowOfThisProcess(Window) { return true; }

// Messages run on the sending thread, not on a thread that owns the window, so no window counts as
// this thread's.
bool WindowOfThisThread(Window) { return false; }

int WindowText(Window w, char* buf, int cap) {
  Registry& r = Windows();
  std::lock_guard<std::mutex> hold(r.lock);
  auto it = r.windows.find(w);
  // Unlike WindowClassName, an unknown window sets no last error; it just leaves buf empty.
  if (it == r.windows.end()) {
    if (buf != nullptr && cap > 0) buf[0] = '\0';
    return 0;
  }
  return CopyOut(it->second->text, buf, cap);
}

bool SendCopyData(Window w, std::uintptr_t data_word, const void* data,
                  std::uint32_t bytes) {
  Registry& r = Windows();
  std::shared_ptr<Record> record;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    if (w == kDesktop) return true;
    auto it = r.windows.find(w);
    if (it == r.windows.end()) {
      SetLastError(kErrorInvalidWindowHandle);
      return false;
    }
    record = it->second;
    // Raised before the registry lock is released, so a DestroyStandInWindow that unlinks w after
    // this point still waits for this delivery.
    ++record->in_flight;
  }
  {
    // Taken only after the registry lock is released, so a handler may call back into these
    // functions.
    std::lock_guard<std::recursive_mutex> one_at_a_time(record->delivery);
    if (delivering_depth < kMaxNestedDeliveries) {
      delivering[delivering_depth] = record.get();
    }
    // Raised even when the array is full, so that the decrement below matches it.
    ++delivering_depth;
    if (record->handler != nullptr) {
      record->handler(record->context, w, data_word, data, bytes);
    }
    --delivering_depth;
  }
  std::lock_guard<std::mutex> hold(r.lock);
  --record->in_flight;
  // notify_all, because several DestroyStandInWindow calls may wait, each on its own record.
  r.idle.notify_all();
  return true;
}

SendOutcome SendCopyDataWithin(Window w, std::uintptr_t data_word,
                               const void* data, std::uint32_t bytes,
                               std::uint32_t) {
  // The time limit is ignored: delivery runs to its end on this thread, so the outcome is either
  // answered or no window.
  return SendCopyData(w, data_word, data, bytes) ? SendOutcome::kAnswered
                                                  : SendOutcome::kNoWindow;
}

namespace stand_in {

Window CreateStandInWindow(Window parent, const char* class_name,
                           const char* text, CopyDataHandler handler,
                           void* context) {
  Registry& r = Windows();
  std::lock_guard<std::mutex> hold(r.lock);
  if (parent == 0) parent = kDesktop;
  std::vector<Window>* siblings = SiblingsOf(r, parent);
  if (siblings == nullptr) return 0;
  auto record = std::make_shared<Record>();
  record->parent = parent;
  record->class_name = class_name != nullptr ? class_name : "";
  record->text = text != nullptr ? text : "";
  record->handler = handler;
  record->context = context;
  const Window w = r.next++;
  r.windows[w] = record;
  // A new top-level window goes first in Z order, while a new child goes last.
  if (parent == kDesktop) {
    siblings->insert(siblings->begin(), w);
  } else {
    siblings->push_back(w);
  }
  return w;
}

bool DestroyStandInWindow(Window window) {
  Registry& r = Windows();
  std::unique_lock<std::mutex> hold(r.lock);
  std::vector<std::shared_ptr<Record>> gone;
  Unlink(r, window, &gone);
  if (gone.empty()) return false;
  for (const auto& record : gone) {
    // Counts how many of the calling thread's current deliveries are into this record, and waits
    // until in_flight falls to that count. For example, a handler of window 7 that destroys 7
    // finds in_flight 1 and own 1, so it does not wait. If another thread is also delivering to 7,
    // in_flight is 2, so it waits for that thread; the wait releases the registry lock.
    const int known = std::min(delivering_depth, kMaxNestedDeliveries);
    const int own = static_cast<int>(
        std::count(delivering, delivering + known, record.get()));
    r.idle.wait(hold, [&] { return record->in_flight <= own; });
  }
  return true;
}

bool SetStandInWindowText(Window window, const char* text) {
  Registry& r = Windows();
  std::lock_guard<std::mutex> hold(r.lock);
  auto it = r.windows.find(window);
  if (it == r.windows.end()) return false;
  it->second->text = text != nullptr ? text : "";
  return true;
}

}  // namespace stand_in
}  // namespace platform
