// host_child: a host process for the tests that have to see one end. It
// loads the library, sends it requests, and ends through the ordinary exit
// of the process (exit handlers and the library's process detach run), or
// at once with --quick-exit (as a killed host would, nearly).
//   host_child --bare
//   host_child LIBRARY INSTANCE [--busy-window MS] [--async REQUEST]...
//              [--sync REQUEST] [--wait-queued N] [--quick-exit]
// --bare exits at once without loading anything. --busy-window sets a
// window that holds each message for MS ms as the host window. Requests are
// UTF-8 and go to Dispatch (--async) or DispatchSync (--sync), in order.
// --wait-queued waits (up to 20 s) until at least N messages wait to be
// sent, so that the exit finds them queued.
// Exit code: the code of the --sync call (0 without one); 2 for wrong
// arguments, 3 when the library could not be loaded or started, 4 when the
// messages waited for never queued.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "client/library.h"
#include "client/sys_string.h"
#include "client/test_window.h"
#include "client/utf8.h"

namespace {

using pellorin_client::Utf8ToUtf16;

std::int32_t Send(pellorin_client::Library& library, const char* request,
                  bool sync) {
  const std::u16string text = Utf8ToUtf16(request);
  platform::SysString s = pellorin_client::NewString(text);
  std::int32_t code;
  if (sync) {
    platform::SysString result = nullptr;
    code = library.dispatch_sync(s, &result);
    pellorin_client::FreeString(result);
  } else {
    code = library.dispatch(s);
  }
  pellorin_client::FreeString(s);
  return code;
}

// Waits until the library has at least `count` messages queued.
bool WaitQueued(pellorin_client::Library& library, int count) {
  for (int waited_ms = 0; waited_ms < 20000; waited_ms += 10) {
    if (library.get(u"Plugin_Messages_Pending", nullptr) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--bare") == 0) std::exit(0);
  if (argc < 3) {
    std::fprintf(stderr, "usage: host_child LIBRARY INSTANCE [options]\n");
    return 2;
  }
  // Neither is ever destroyed: the process ends with both in use (kept
  // where a leak checker sees them still referenced).
  static auto* library = new pellorin_client::Library;
  static pellorin_client::TestWindow* window = nullptr;
  std::string error;
  if (!library->Load(argv[1], &error) ||
      library->on_load(Utf8ToUtf16(argv[2]).c_str()) != 0) {
    std::fprintf(stderr, "host_child: %s\n", error.c_str());
    return 3;
  }
  std::int32_t code = 0;
  bool quick_exit = false;
  for (int i = 3; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--busy-window") == 0 && has_value) {
      window = new pellorin_client::TestWindow;
      window->SetBusy(static_cast<std::uint32_t>(std::atoi(argv[++i])));
      const std::u16string digits = Utf8ToUtf16(
          std::to_string(static_cast<std::int32_t>(window->handle())));
      if (library->set(u"Plugin_Window", digits.c_str()) != 0) return 3;
    } else if (std::strcmp(argv[i], "--async") == 0 && has_value) {
      Send(*library, argv[++i], false);
    } else if (std::strcmp(argv[i], "--sync") == 0 && has_value) {
      code = Send(*library, argv[++i], true);
    } else if (std::strcmp(argv[i], "--wait-queued") == 0 && has_value) {
      if (!WaitQueued(*library, std::atoi(argv[++i]))) return 4;
    } else if (std::strcmp(argv[i], "--quick-exit") == 0) {
      quick_exit = true;
    } else {
      return 2;
    }
  }
  if (quick_exit) std::_Exit(static_cast<int>(code));
  std::exit(static_cast<int>(code));
}
