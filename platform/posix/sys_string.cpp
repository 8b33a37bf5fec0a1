// The system string allocator of the stand-in: like the OLE Automation
// strings, a 32-bit byte count in front of the units and a NUL unit behind
// the last one, so that code reading the prefix sees what Windows keeps.
#include "platform/sys_string.h"

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);
// The largest count whose byte size, prefix and terminator fit in 32 bits.
constexpr std::uint32_t kMaxUnits =
    (0xFFFFFFFFu - sizeof(Unit) - kPrefix) / sizeof(Unit);

unsigned char* BlockOf(SysString s) {
  return reinterpret_cast<unsigned char*>(s) - kPrefix;
}

SysString NewString(std::uint32_t n) {
  if (n >= kMaxUnits) return nullptr;
  const std::size_t bytes = std::size_t{n} * sizeof(Unit);
  auto* block =
      static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(Unit)));
  if (block == nullptr) return nullptr;
  const std::uint32_t byte_count = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &byte_count, kPrefix);
  SysString s = reinterpret_cast<SysString>(block + kPrefix);
  s[n] = 0;
  return s;
}

}  // namespace

SysString SysAlloc(const Unit* text, std::uint32_t n) {
  SysString s = NewString(n);
  if (s != nullptr && text != nullptr) {
    std::memcpy(s, text, std::size_t{n} * sizeof(Unit));
  }
  return s;
}

bool SysRealloc(SysString* s, const Unit* text, std::uint32_t n) {
  SysString fresh = NewString(n);
  if (fresh == nullptr) return false;
  SysString old = *s;
  const std::uint32_t old_n = SysLength(old);
  if (old != nullptr && (text == old || text == nullptr)) {
    // Keep what was there, as an in-place reallocation would.
    std::memcpy(fresh, old, std::size_t{n < old_n ? n : old_n} * sizeof(Unit));
  } else if (text != nullptr) {
    // text may lie inside *s, which stays alive until the copy is made.
    std::memcpy(fresh, text, std::size_t{n} * sizeof(Unit));
  }
  SysFree(old);
  *s = fresh;
  return true;
}

void SysFree(SysString s) {
  if (s != nullptr) std::free(BlockOf(s));
}

std::uint32_t SysLength(SysString s) {
  if (s == nullptr) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, BlockOf(s), kPrefix);
  return static_cast<std::uint32_t>(bytes / sizeof(Unit));
}

}  // namespace platform
