/*
 * Builds requests for the product library's instance "ini1" and reads back its answers. Load opens
 * the library beside this program and calls OnLoad for ini1. Request turns a command and its
 * parameter pairs into "ini1.<command>," followed by a field packet. Sync and Async hand such a
 * request, as a system string, to the DispatchSync and Dispatch exports. Load must succeed first,
 * since every other method calls through library_'s export pointers.
 */
#include "bench/product.h"

#include <vector>

#include "client/packet.h"

namespace bench {

std::u16string Wide(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  // Each byte becomes one code unit, which is right for Latin-1 but splits multi-byte UTF-8.
  for (unsigned char c : text) out.push_back(c);  // ASCII and Latin-1 paths
  return out;
}

bool Product::Load(std::string* error) {
  if (!library_.Load(pellorin_client::Library::ProgramFolder() +
                         pellorin_client::Library::Separator() +
                         pellorin_client::Library::ProductFileName(),
                     error))
    return false;
  if (library_.on_load(u"ini1") != 0) {
    *error = "the library refused the instance ini1";
    return false;
  }
  return true;
}

std::u16string Product::Request(
    const std::u16string& command,
    std::initializer_list<std::pair<std::u16string, std::u16string>> pairs) {
  // Fields alternate name and value: one pair {path, p} gives rc, path, p, result, val, five
  // fields.
  std::vector<std::u16string> fields = {u"rc"};
  for (const auto& p : pairs) {
    fields.push_back(p.first);
    fields.push_back(p.second);
  }
  fields.push_back(u"result");
  fields.push_back(u"val");
  return u"ini1." + command + u"," + pellorin_client::EncodePacket(fields);
}

std::int32_t Product::Sync(const pellorin_client::SysString request,
                           std::u16string* value) {
  pellorin_client::SysString result = nullptr;
  std::int32_t code = library_.dispatch_sync(request, &result);
  value->clear();
  if (result != nullptr) {
    // A packet of one pair "val", value: count, name, then the value.
    std::u16string packet = pellorin_client::StringText(result);
    pellorin_client::FreeString(result);
    // The answer is the count "0000000002", a length field, "val" (3 units), then the value's
    // length field, so the value starts at 33; its length field is not checked and everything
    // after it is taken.
    const std::size_t value_at = 10 + 10 + 3 + 10;
    if (packet.size() >= value_at &&
        packet.compare(0, 10, u"0000000002") == 0) {
      value->assign(packet, value_at, std::u16string::npos);
    }
  }
  return code;
}

std::int32_t Product::Async(const pellorin_client::SysString request) {
  return library_.dispatch(request);
}

bool Product::SetWindow(platform::Window window) {
  // The handle travels as its decimal digits.
  std::string digits = std::to_string(static_cast<unsigned long long>(window));
  return library_.set(u"Plugin_Window", Wide(digits).c_str()) == 0;
}

}  // namespace bench
