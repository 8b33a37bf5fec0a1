#include "bench/product.h"

#include <cstdio>

namespace bench {
namespace {

std::u16string Number(std::size_t n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010u", static_cast<unsigned>(n));
  return std::u16string(digits, digits + 10);
}

std::u16string Field(const std::u16string& text) {
  return Number(text.size()) + text;
}

}  // namespace

std::u16string Wide(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (unsigned char c : text) out.push_back(c);  // ASCII and Latin-1 paths
  return out;
}

bool Product::Load(std::string* error) {
  if (!library_.Load(host::Library::DefaultPath(), error)) return false;
  if (library_.on_load(u"ini1") != 0) {
    *error = "the library refused the instance ini1";
    return false;
  }
  return true;
}

std::u16string Product::Request(
    const std::u16string& command,
    std::initializer_list<std::pair<std::u16string, std::u16string>> pairs) {
  std::u16string body = Field(u"rc");
  std::size_t count = 1;
  for (const auto& p : pairs) {
    body += Field(p.first) + Field(p.second);
    count += 2;
  }
  body += Field(u"result") + Field(u"val");
  count += 2;
  return u"ini1." + command + u"," + Number(count) + body;
}

std::int32_t Product::Sync(const platform::SysString request,
                           std::u16string* value) {
  platform::SysString result = nullptr;
  std::int32_t code = library_.dispatch_sync(request, &result);
  value->clear();
  if (result != nullptr) {
    // A packet of one pair "val", value: count, name, then the value.
    std::u16string packet = host::Library::StringText(result);
    host::Library::FreeString(result);
    const std::size_t value_at = 10 + 10 + 3 + 10;
    if (packet.size() >= value_at && packet.compare(0, 10, Number(2)) == 0) {
      value->assign(packet, value_at, std::u16string::npos);
    }
  }
  return code;
}

std::int32_t Product::Async(const platform::SysString request) {
  return library_.dispatch(request);
}

bool Product::SetWindow(platform::Window window) {
  std::string digits = std::to_string(static_cast<unsigned long long>(window));
  return library_.set(u"Plugin_Window", Wide(digits).c_str()) == 0;
}

}  // namespace bench
