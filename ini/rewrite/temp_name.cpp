#include "ini/rewrite/temp_name.h"

#include <cstddef>

#include "platform/writer_lock.h"

namespace pellorin {

const char16_t kTempNameTag[] = u".~pel-";

namespace {

const char16_t kTempEnd[] = u".tmp";
// The longest name of a folder entry, and the room the unique part takes
// at most: "<8 hex>-<16 hex>.tmp" (older native versions counted in 64
// bits).
constexpr std::size_t kLongestName = 255;
constexpr std::size_t kUniqueRoom = 8 + 1 + 16 + 4;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The length of text in UTF-8, a lone surrogate taken as U+FFFD (3 bytes),
// as the systems write it.
std::size_t Utf8Length(const std::u16string& text) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() &&
        IsLowSurrogate(text[i + 1])) {
      bytes += 4;
      ++i;
    } else {
      bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
  }
  return bytes;
}

// text with each lone surrogate replaced by U+FFFD.
std::u16string WithoutLoneSurrogates(std::u16string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() &&
        IsLowSurrogate(text[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
      text[i] = u'\xFFFD';
    }
  }
  return text;
}

std::u16string Hex(std::uint32_t value) {
  static const char16_t kDigits[] = u"0123456789abcdef";
  char16_t text[8];
  std::size_t at = sizeof text / sizeof text[0];
  do {
    text[--at] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  return std::u16string(text + at, text + sizeof text / sizeof text[0]);
}

std::u16string LongHead(const std::u16string& leaf) {
  return u"." + leaf + kTempNameTag;
}

std::u16string ShortHead(const std::u16string& leaf) {
  const std::string hash = platform::WriterLockName(leaf);
  return kTempNameTag + std::u16string(hash.begin(), hash.end()) + u".";
}

bool IsHexRun(const std::u16string& text, std::size_t from, std::size_t to) {
  if (from >= to) return false;
  for (std::size_t i = from; i < to; ++i) {
    const char16_t c = text[i];
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

// True when name is head followed by "<hex>-<hex>.tmp".
bool IsTempName(const std::u16string& name, const std::u16string& head) {
  const std::u16string tail = kTempEnd;
  if (name.size() <= head.size() + tail.size()) return false;
  if (name.compare(0, head.size(), head) != 0) return false;
  if (name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::size_t from = head.size();
  const std::size_t to = name.size() - tail.size();
  const std::size_t dash = name.find(u'-', from);
  return dash != std::u16string::npos && dash < to &&
         IsHexRun(name, from, dash) && IsHexRun(name, dash + 1, to);
}

bool IsTempNameOfExactly(const std::u16string& name,
                         const std::u16string& leaf) {
  return IsTempName(name, LongHead(leaf)) || IsTempName(name, ShortHead(leaf));
}

}  // namespace

void SplitTargetPath(const std::u16string& path, std::u16string* folder,
                     std::u16string* leaf) {
  const std::u16string::size_type slash = path.find_last_of(u"\\/");
  *folder = slash == std::u16string::npos ? std::u16string()
                                          : path.substr(0, slash + 1);
  *leaf = slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string TempNameFor(const std::u16string& target, std::uint32_t pid,
                           std::uint32_t n) {
  std::u16string folder, leaf;
  SplitTargetPath(target, &folder, &leaf);
  std::u16string head = LongHead(leaf);
  // UTF-8 takes at least as many bytes as UTF-16 takes units: one bound
  // serves both kinds of system.
  if (Utf8Length(head) + kUniqueRoom > kLongestName) head = ShortHead(leaf);
  return folder + head + Hex(pid) + u"-" + Hex(n) + kTempEnd;
}

bool IsTempNameOf(const std::u16string& name, const std::u16string& leaf) {
  if (IsTempNameOfExactly(name, leaf)) return true;
  const std::u16string stored = WithoutLoneSurrogates(leaf);
  return stored != leaf && IsTempNameOfExactly(name, stored);
}

}  // namespace pellorin
