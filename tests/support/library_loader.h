// LibraryLoader: a built plug-in library loaded the way a host does, found
// beside the running test executable (or in the folder above it, where the
// build puts its libraries), with its six exports as typed function
// pointers; and the host-side helpers of the client library under the names
// the tests use. Test support only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "client/library.h"
#include "client/packet.h"
#include "client/sys_string.h"
#include "client/utf8.h"
#include "platform/types.h"

namespace pellorin_test {

using platform::SysString;
using platform::Unit;

using OnLoadFn = PellorinOnLoadFn;
using OnUnloadFn = PellorinOnUnloadFn;
using GetFn = PellorinGetFn;
using SetFn = PellorinSetFn;
using DispatchFn = PellorinDispatchFn;
using DispatchSyncFn = PellorinDispatchSyncFn;

// The path of a built file: in the folder that PELLORIN_LIBRARY_DIR names
// when it is set (the unpacked release package, say), else beside the
// running test executable or in the folder above it. "" when not found.
std::string FindBuiltFile(const std::string& file_name);

class LibraryLoader : public pellorin_client::Library {
 public:
  // Loaded() tells whether loading worked and all six exports were found;
  // Error() says why not.
  explicit LibraryLoader(const std::string& file_name);
  const std::string& Error() const { return error_; }

  // Whether a library of this file name is mapped into the process now.
  static bool IsMapped(const std::string& file_name);

 private:
  std::string error_;
};

// System strings as the host makes and frees them (oleaut32 under Windows,
// the stand-in allocator natively).
inline SysString HostAllocString(const std::u16string& text) {
  return pellorin_client::NewString(text);
}
inline void HostFreeString(SysString s) { pellorin_client::FreeString(s); }
inline std::uint32_t HostStringLength(SysString s) {
  return pellorin_client::StringLength(s);
}
inline std::u16string HostStringText(SysString s) {
  return pellorin_client::StringText(s);
}

// The kernel objects this process has open: the system's handle count under
// Windows, the stand-in's open objects natively.
std::size_t OpenHandleCount();

// Whether COM is initialised on the calling thread: probed with a
// balanced CoInitialize under Windows, read from the stand-in's count
// natively.
bool ComInitialisedOnThisThread();

// UTF-8 <-> UTF-16 for readable assertions; a lone surrogate becomes U+FFFD.
inline std::u16string Utf16(const std::string& utf8) {
  return pellorin_client::Utf8ToUtf16(utf8);
}
inline std::string Utf8(const std::u16string& text) {
  return pellorin_client::Utf16ToUtf8(text);
}
inline std::string Utf8(const Unit* text) {
  return pellorin_client::Utf16ToUtf8(text);
}

// A field packet of the given strings.
inline std::u16string Packet(const std::vector<std::u16string>& fields) {
  return pellorin_client::EncodePacket(fields);
}
// The strings of the field packet that starts at start; empty when the text
// is not a well-formed packet that fills it to its end.
inline std::vector<std::u16string> ParsePacket(const std::u16string& text,
                                               std::size_t start = 0) {
  return pellorin_client::ParsePacket(text, start);
}

}  // namespace pellorin_test
