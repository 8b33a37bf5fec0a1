// The product library, loaded and called as a host loads and calls it:
// through its exports, with requests built as field packets.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "client/library.h"
#include "client/sys_string.h"
#include "platform/types.h"

namespace bench {

// Text in the library's UTF-16, from ASCII or the ANSI bytes of a path.
std::u16string Wide(const std::string& text);

// A request as a system string, freed at the end of its scope.
class Request {
 public:
  explicit Request(const std::u16string& text)
      : text_(pellorin_client::NewString(text)) {}
  ~Request() { pellorin_client::FreeString(text_); }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  platform::SysString get() const { return text_; }

 private:
  platform::SysString text_;
};

class Product {
 public:
  // Loads the library beside this program and its instance "ini1".
  bool Load(std::string* error);

  // A request for "ini1.<command>" with the return code going to "rc" and
  // the OUT parameter "result" to "val"; pairs are parameter names and
  // values.
  static std::u16string Request(
      const std::u16string& command,
      std::initializer_list<std::pair<std::u16string, std::u16string>> pairs);

  // DispatchSync of a request made by Request; the return code, and the
  // value for "val" (empty when none came) in *value.
  std::int32_t Sync(const pellorin_client::SysString request,
                    std::u16string* value);
  // Dispatch; its immediate code.
  std::int32_t Async(const pellorin_client::SysString request);
  // Set "Plugin_Window".
  bool SetWindow(platform::Window window);

  pellorin_client::Library& library() { return library_; }

 private:
  pellorin_client::Library library_;
};

}  // namespace bench
