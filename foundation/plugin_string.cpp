/*
 * Implements PluginString, a text value that keeps UTF-16 units in a platform system string and
 * caches an ANSI copy of them on demand. Members that change the units call DropNarrow, so the
 * cached bytes behind ToNarrow and NarrowLength follow the current text. The ANSI constructor
 * seeds that cache with the caller's exact bytes. AllocOrThrow and ReallocOrThrow turn a failed
 * system allocation into std::bad_alloc, and most replacing operations allocate the new string
 * before they free the old one, so a throw leaves the object unchanged. Comparison, case changes,
 * TrimLeft and Find stop at the first NUL, whereas Length, copies, TrimRight and Mid count every
 * unit.
 */
#include "foundation/plugin_string.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/char_type.h"
#include "platform/code_page.h"
#include "platform/sys_string.h"
#include "platform/wide_format.h"

namespace pellorin {

namespace {

// A failed system-string allocation is never turned into memory corruption:
// it propagates as std::bad_alloc.
platform::SysString AllocOrThrow(const Unit* text, std::uint32_t n) {
  platform::SysString s = platform::SysAlloc(text, n);
  if (s == nullptr) throw std::bad_alloc();
  return s;
}

void ReallocOrThrow(platform::SysString* s, const Unit* text, std::uint32_t n) {
  if (!platform::SysRealloc(s, text, n)) throw std::bad_alloc();
}

// Units up to the first NUL; 0 for null.
std::int32_t UnitLength(const Unit* text) {
  if (text == nullptr) return 0;
  std::int32_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Folds ASCII A to Z only; other units, Latin-1 capitals included, stay unchanged.
Unit FoldLower(Unit u) { return (u >= u'A' && u <= u'Z') ? u + 32 : u; }

// Walks two NUL-terminated texts to the first pair that differs (or the
// common terminator) after folding with fold.
template <class Fold>
int Difference(const Unit* a, const Unit* b, Fold fold) {
  while (true) {
    Unit x = fold(*a);
    Unit y = fold(*b);
    // Stopping when x is 0 covers both endings: a shorter text's terminator differs from the other
    // text's unit, or both texts end together with difference 0.
    if (x != y || x == 0) return static_cast<int>(x) - static_cast<int>(y);
    ++a;
    ++b;
  }
}

int Sign(int d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// The narrow copy of ANSI bytes, with its terminator.
char* CopyBytes(const char* bytes, int n) {
  char* copy = new char[static_cast<std::size_t>(n) + 1];
  std::memcpy(copy, bytes, static_cast<std::size_t>(n));
  copy[n] = '\0';
  return copy;
}

// The UTF-16 conversion of exactly n ANSI bytes as a new system string.
platform::SysString ConvertAnsi(const char* bytes, int n) {
  if (n <= 0) return AllocOrThrow(nullptr, 0);
  // The first pass only sizes the output; a negative result is taken to mean nothing is
  // convertible.
  int units = platform::AnsiToWide(bytes, n, nullptr, 0);
  if (units < 0) units = 0;
  platform::SysString s =
      AllocOrThrow(nullptr, static_cast<std::uint32_t>(units));
  if (units > 0) {
    int written = platform::AnsiToWide(bytes, n, s, units);
    if (written != units) {
      // Only a failed conversion gets here; keep what was written.
      ReallocOrThrow(&s, s, static_cast<std::uint32_t>(std::max(written, 0)));
    }
  }
  return s;
}

}  // namespace

bool IsWhiteSpace(Unit u) {
  if ((u >= 0x0009 && u <= 0x000D) || u == 0x0020) return true;
  // Below U+0100 only the ASCII set above counts, so U+00A0 is not white space; U+FFFF is ruled
  // out before the system is asked.
  if (u < 0x0100 || u == 0xFFFF) return false;
  return platform::IsSystemSpace(u);
}

// Even an empty string owns a system allocation, so Text and Length work on it like on any other.
PluginString::PluginString()
    : sys_(AllocOrThrow(nullptr, 0)), narrow_(nullptr), narrow_length_(0) {}

// Copies Length units, embedded NULs included; the narrow cache is not copied and is rebuilt on
// demand.
PluginString::PluginString(const PluginString& other)
    : sys_(
          AllocOrThrow(other.sys_, static_cast<std::uint32_t>(other.Length()))),
      narrow_(nullptr),
      narrow_length_(0) {}

PluginString::PluginString(PluginString&& other) noexcept
    : sys_(other.sys_),
      narrow_(other.narrow_),
      narrow_length_(other.narrow_length_) {
  // The source stays an ordinary empty string.
  other.sys_ = platform::SysAlloc(nullptr, 0);
  other.narrow_ = nullptr;
  other.narrow_length_ = 0;
}

PluginString::PluginString(const Unit* text, int count)
    : sys_(nullptr), narrow_(nullptr), narrow_length_(0) {
  if (text == nullptr) count = 0;
  if (count < 0) count = UnitLength(text);
  sys_ = AllocOrThrow(text, static_cast<std::uint32_t>(count));
}

PluginString::PluginString(const char* ansi)
    : sys_(nullptr), narrow_(nullptr), narrow_length_(0) {
  if (ansi == nullptr) ansi = "";
  int n = platform::AnsiLength(ansi);
  // The unique_ptr holds the copy until ConvertAnsi succeeds, so a bad_alloc there frees it. The
  // copy then becomes the narrow cache, so ToNarrow returns the original bytes rather than a round
  // trip through UTF-16.
  std::unique_ptr<char[]> copy(CopyBytes(ansi, n));
  sys_ = ConvertAnsi(ansi, n);
  narrow_ = copy.release();
  narrow_length_ = n;
}

PluginString::PluginString(Unit u, int count)
    : sys_(nullptr), narrow_(nullptr), narrow_length_(0) {
  if (count < 0) count = 0;
  sys_ = AllocOrThrow(nullptr, static_cast<std::uint32_t>(count));
  std::fill(sys_, sys_ + count, u);
}

PluginString::~PluginString() {
  DropNarrow();
  platform::SysFree(sys_);
}

PluginString& PluginString::operator=(const PluginString& other) {
  // Equal handles mean the same system string, as in self-assignment. The copy is made before
  // anything is freed, so a throw leaves this string intact.
  if (sys_ == other.sys_) return *this;
  platform::SysString s =
      AllocOrThrow(other.sys_, static_cast<std::uint32_t>(other.Length()));
  DropNarrow();
  platform::SysFree(sys_);
  sys_ = s;
  return *this;
}

PluginString& PluginString::operator=(PluginString&& other) noexcept {
  if (this != &other) {
    // Swapping hands the old text and its cache to other, whose destructor frees them.
    std::swap(sys_, other.sys_);
    std::swap(narrow_, other.narrow_);
    std::swap(narrow_length_, other.narrow_length_);
  }
  return *this;
}

PluginString& PluginString::operator=(const Unit* text) {
  // Built before the old text is released: text may lie inside it.
  PluginString copy(text);
  *this = std::move(copy);
  return *this;
}

PluginString& PluginString::operator=(const char* ansi) {
  // Our own narrow cache already matches the text, so there is nothing to rebuild.
  if (ansi != nullptr && ansi == narrow_) return *this;
  PluginString copy(ansi);
  *this = std::move(copy);
  return *this;
}

std::int32_t PluginString::Length() const {
  return static_cast<std::int32_t>(platform::SysLength(sys_));
}

Unit PluginString::GetAt(std::int32_t i) const {
  // An index out of range reads as 0 instead of failing.
  if (i < 0 || i >= Length()) return 0;
  return sys_[i];
}

const char* PluginString::ToNarrow() {
  if (narrow_ != nullptr) return narrow_;
  // With count -1 the conversion stops at the first NUL and the size includes the terminator: "AB"
  // gives 3, so narrow_length_ becomes 2.
  int size = platform::WideToAnsi(sys_, -1, nullptr, 0);
  if (size < 1) size = 1;  // a failed conversion still gives ""
  std::unique_ptr<char[]> buffer(new char[size]);
  int written = platform::WideToAnsi(sys_, -1, buffer.get(), size);
  if (written < 1) written = 1;
  // Forces a terminator whatever the conversion wrote.
  buffer[written - 1] = '\0';
  narrow_length_ = written - 1;
  narrow_ = buffer.release();
  return narrow_;
}

void PluginString::Clear() {
  // When the string is already empty this skips the reallocation and keeps the narrow cache.
  if (Length() == 0) return;
  Resize(0);
}

void PluginString::SetAt(std::int32_t i, Unit u) {
  if (i < 0) return;
  std::int32_t old_length = Length();
  if (i >= old_length) {
    Resize(i + 1);
    // Growing zero-fills the gap: a string of length 2 given SetAt(5, u'x') ends with length 6 and
    // units 2 to 4 set to 0.
    std::fill(sys_ + old_length, sys_ + i + 1, Unit{0});
  }
  // Writing the same unit keeps the narrow cache valid.
  if (sys_[i] == u) return;
  DropNarrow();
  sys_[i] = u;
}

void PluginString::Append(const PluginString& other) {
  Append(other.sys_, other.Length());
}

void PluginString::Append(const Unit* text) { Append(text, UnitLength(text)); }

void PluginString::Append(const Unit* text, std::int32_t count) {
  if (text == nullptr || count <= 0) return;
  std::int32_t old_length = Length();
  // The text may lie inside this string (appending it to itself), and the
  // resize may move the storage.
  auto addr = reinterpret_cast<std::uintptr_t>(text);
  auto base = reinterpret_cast<std::uintptr_t>(sys_);
  // The upper bound includes the terminator's address, so a pointer to the end also counts as
  // inside.
  bool inside =
      addr >= base &&
      addr <= base + static_cast<std::uintptr_t>(old_length) * sizeof(Unit);
  std::size_t offset = inside ? static_cast<std::size_t>(text - sys_) : 0;
  Resize(old_length + count);
  const Unit* source = inside ? sys_ + offset : text;
  // memmove is used because source and destination lie in one block when a string is appended to
  // itself.
  std::memmove(sys_ + old_length, source,
               static_cast<std::size_t>(count) * sizeof(Unit));
  // Rewrites the terminator after the copied units.
  sys_[old_length + count] = 0;
}

void PluginString::Append(const char* ansi) {
  if (ansi == nullptr || *ansi == '\0') return;
  // With count -1 the size counts the terminator and written - 1 indexes it, so only the text up
  // to the first NUL is appended.
  int units = platform::AnsiToWide(ansi, -1, nullptr, 0);
  if (units <= 0) return;
  std::unique_ptr<Unit[]> temp(new Unit[units]);
  int written = platform::AnsiToWide(ansi, -1, temp.get(), units);
  if (written <= 0) return;
  temp[written - 1] = 0;
  Append(temp.get());
}

void PluginString::Append(Unit u) { SetAt(Length(), u); }

void PluginString::Append(char c) {
  // Casting through unsigned char maps bytes 0x80 to 0xFF onto U+0080 to U+00FF instead of
  // sign-extending them.
  Append(static_cast<Unit>(static_cast<unsigned char>(c)));
}

PluginString& PluginString::MakeUpper() {
  DropNarrow();
  for (Unit* p = sys_; *p != 0; ++p) {
    // Changes ASCII letters only, and the loop ends at the first NUL, so units after it stay as
    // they were.
    if (*p >= u'a' && *p <= u'z') *p -= 32;
  }
  return *this;
}

PluginString& PluginString::MakeLower() {
  DropNarrow();
  for (Unit* p = sys_; *p != 0; ++p) *p = FoldLower(*p);
  return *this;
}

PluginString& PluginString::TrimLeft() {
  std::int32_t skipped = 0;
  while (sys_[skipped] != 0 && IsWhiteSpace(sys_[skipped])) ++skipped;
  if (skipped > 0) {
    // A fresh string rather than a reallocation from inside the old one:
    // the system's reallocation may move the block before it copies.
    platform::SysString s = AllocOrThrow(
        sys_ + skipped, static_cast<std::uint32_t>(Length() - skipped));
    platform::SysFree(sys_);
    sys_ = s;
    DropNarrow();
  }
  return *this;
}

PluginString& PluginString::TrimRight() {
  // The whole text, a NUL unit included: trimming never cuts at one.
  std::int32_t run_start = -1;
  // run_start marks where the current run of white space began and is reset by any other unit, NUL
  // included. After the loop it is the start of the trailing run: "ab \0 " becomes "ab \0".
  const std::int32_t length = Length();
  for (std::int32_t i = 0; i < length; ++i) {
    if (IsWhiteSpace(sys_[i])) {
      if (run_start < 0) run_start = i;
    } else {
      run_start = -1;
    }
  }
  if (run_start >= 0) Resize(run_start);
  return *this;
}

PluginString& PluginString::Trim() { return TrimLeft().TrimRight(); }

void PluginString::Format(const Unit* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void PluginString::FormatV(const Unit* format, va_list args) {
  if (format == nullptr) {
    // A null format leaves an empty string.
    Reserve(0);
    return;
  }
  constexpr std::size_t kStep = 100;
  // Capacity grows in steps of 100 units until FormatWide reports success. Each try formats from a
  // fresh va_copy, because a va_list cannot be reused once it has been read.
  for (std::size_t capacity = kStep;; capacity += kStep) {
    std::unique_ptr<Unit[]> buffer(new Unit[capacity + 1]);
    // The extra unit is preset to 0 so the buffer ends in a terminator even when the output fills
    // the whole capacity.
    buffer[capacity] = 0;
    va_list copy;
    va_copy(copy, args);
    int result = platform::FormatWide(buffer.get(), capacity, format, copy);
    va_end(copy);
    if (result < 0) continue;
    std::int32_t n = UnitLength(buffer.get());
    // The length is measured up to the first NUL; Reserve then replaces the text with that many
    // units, which the copy fills.
    Reserve(n);
    std::memcpy(sys_, buffer.get(), static_cast<std::size_t>(n) * sizeof(Unit));
    return;
  }
}

void PluginString::Attach(platform::SysString s) {
  DropNarrow();
  // Takes ownership of s. Attaching the current handle again must not free it.
  if (s != sys_) platform::SysFree(sys_);
  sys_ = s;
}

platform::SysString PluginString::Detach() {
  // Allocated first, so a failure throws before the held string is given away; the caller owns the
  // returned handle.
  platform::SysString fresh = AllocOrThrow(nullptr, 0);
  platform::SysString held = sys_;
  DropNarrow();
  sys_ = fresh;
  return held;
}

void PluginString::Reserve(std::int32_t n) {
  if (n < 0) n = 0;
  // Discards the old text: the new string has n units to be filled through Buffer, and it is
  // allocated before the old one is freed.
  platform::SysString s = AllocOrThrow(nullptr, static_cast<std::uint32_t>(n));
  DropNarrow();
  platform::SysFree(sys_);
  sys_ = s;
}

void PluginString::Resize(std::int32_t n) {
  if (n < 0) n = 0;
  // At the same length this does nothing and keeps the narrow cache; otherwise the system string
  // is reallocated from its own units.
  if (n == Length()) return;
  ReallocOrThrow(&sys_, sys_, static_cast<std::uint32_t>(n));
  DropNarrow();
}

Unit* PluginString::Buffer() {
  DropNarrow();
  return sys_;
}

int PluginString::Compare(const PluginString& x) const {
  return Compare(x.sys_);
}

int PluginString::Compare(const Unit* x) const {
  // A null text equals only an empty string; otherwise the raw difference is reduced to -1, 0 or
  // 1.
  if (x == nullptr) return Length() == 0 ? 0 : 1;
  return Sign(Difference(sys_, x, [](Unit u) { return u; }));
}

int PluginString::CompareNoCase(const PluginString& x) const {
  return CompareNoCase(x.sys_);
}

int PluginString::CompareNoCase(const Unit* x) const {
  if (x == nullptr) return Length() == 0 ? 0 : 1;
  // Unlike Compare, this returns the raw folded difference rather than its sign: "a" against "C"
  // gives 97 - 99 = -2.
  return Difference(sys_, x, FoldLower);
}

std::int32_t PluginString::Find(Unit u, std::int32_t start) const {
  // start must lie inside the text, or the result is -1.
  if (start < 0 || start >= Length()) return -1;
  // Searching stops at the first NUL, which is itself found for u == 0.
  for (std::int32_t i = start;; ++i) {
    if (sys_[i] == u) return i;
    if (sys_[i] == 0) return -1;
  }
}

std::int32_t PluginString::Find(const PluginString& text,
                                std::int32_t start) const {
  std::int32_t length = Length();
  if (start < 0 || start >= length) return -1;
  const Unit* needle = text.sys_;
  for (std::int32_t i = start;; ++i) {
    std::int32_t k = 0;
    while (needle[k] != 0 && sys_[i + k] == needle[k]) ++k;
    // An empty needle matches at start. The outer loop ends once i reaches this string's
    // terminator.
    if (needle[k] == 0) return i;
    if (sys_[i] == 0) return -1;
  }
}

PluginString PluginString::Mid(std::int32_t start, std::int32_t count) const {
  // 64-bit arithmetic keeps start + count from overflowing. For length 5, Mid(3, 10) clamps the
  // count to 2, and a start past the end yields an empty string.
  std::int64_t length = Length();
  std::int64_t s = start < 0 ? 0 : start;
  std::int64_t c = count < 0 ? 0 : count;
  if (s + c > length) c = length - s;
  if (s > length) {
    s = length;
    c = 0;
  }
  // When the range covers the whole text, this returns a copy of the string instead of building
  // one from units.
  if (s == 0 && c == length) return *this;
  return PluginString(sys_ + s, static_cast<int>(c));
}

PluginString PluginString::Mid(std::int32_t start) const {
  // A negative start makes the count exceed Length, and the two-argument Mid then clamps start to
  // 0: length 5 with start -3 gives the whole text.
  std::int64_t count = static_cast<std::int64_t>(Length()) - start;
  // Beyond the 32-bit range the count covers everything anyway.
  if (count > INT32_MAX) count = INT32_MAX;
  return Mid(start, static_cast<std::int32_t>(count));
}

PluginString PluginString::Left(std::int32_t n) const {
  if (n < 0) n = 0;
  if (n >= Length()) return *this;
  return PluginString(sys_, n);
}

PluginString PluginString::Right(std::int32_t n) const {
  if (n < 0) n = 0;
  std::int32_t length = Length();
  if (n >= length) return *this;
  // Takes the last n units: length 5 with Right(2) copies from index 3.
  return PluginString(sys_ + (length - n), n);
}

void PluginString::DropNarrow() {
  // Frees the ANSI cache, so the next ToNarrow rebuilds it from the current units.
  delete[] narrow_;
  narrow_ = nullptr;
  narrow_length_ = 0;
}

PluginString operator+(const PluginString& a, const PluginString& b) {
  PluginString result(a);
  result.Append(b);
  return result;
}

PluginString operator+(const PluginString& a, const Unit* b) {
  PluginString result(a);
  result.Append(b);
  return result;
}

PluginString operator+(const Unit* a, const PluginString& b) {
  PluginString result(a);
  result.Append(b);
  return result;
}

PluginString operator+(const PluginString& a, const char* b) {
  PluginString result(a);
  result.Append(b);
  return result;
}

PluginString operator+(const char* a, const PluginString& b) {
  // The left-hand ANSI text goes through the ANSI constructor before the right side is appended.
  PluginString result(a);
  result.Append(b);
  return result;
}

}  // namespace pellorin
