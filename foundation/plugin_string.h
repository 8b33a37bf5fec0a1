// PluginString: the library's one text type. UTF-16 text held in a system
// string (always allocated, also when empty), plus an ANSI copy made on
// first demand and dropped whenever the text changes. A plain value type:
// copies share nothing. Not safe for use by several threads at once.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "platform/types.h"

namespace pellorin {

using platform::Unit;

// White space for every trimming: U+0009..U+000D, U+0020, and from U+0100
// upward what the system classes as space.
bool IsWhiteSpace(Unit u);

class PluginString {
 public:
  PluginString();
  PluginString(const PluginString& other);
  PluginString(PluginString&& other) noexcept;
  // Null text: empty. count < 0: up to the terminator; else exactly count.
  PluginString(const Unit* text, int count = -1);
  // ANSI text; null counts as "". ToNarrow afterwards returns these bytes.
  PluginString(const char* ansi);
  PluginString(Unit u, int count);
  ~PluginString();

  PluginString& operator=(const PluginString& other);
  PluginString& operator=(PluginString&& other) noexcept;
  PluginString& operator=(const Unit* text);
  PluginString& operator=(const char* ansi);

  const Unit* Text() const { return sys_; }
  std::int32_t Length() const;
  int IsEmpty() const { return Length() == 0 ? 1 : 0; }
  Unit GetAt(std::int32_t i) const;
  const char* ToNarrow();
  std::int32_t NarrowLength() const { return narrow_length_; }

  void Clear();
  void SetAt(std::int32_t i, Unit u);
  void Append(const PluginString& other);
  void Append(const Unit* text);
  void Append(const Unit* text, std::int32_t count);  // exactly count units
  void Append(const char* ansi);
  void Append(Unit u);
  void Append(char c);
  PluginString& MakeUpper();
  PluginString& MakeLower();
  PluginString& TrimLeft();
  PluginString& TrimRight();
  PluginString& Trim();
  void Format(const Unit* format, ...);
  void FormatV(const Unit* format, va_list args);
  void Attach(platform::SysString s);
  platform::SysString Detach();
  void Reserve(std::int32_t n);
  void Resize(std::int32_t n);
  // Writable units for filling after Reserve or Resize; drops the narrow copy.
  Unit* Buffer();

  int Compare(const PluginString& x) const;
  int Compare(const Unit* x) const;
  int CompareNoCase(const PluginString& x) const;
  int CompareNoCase(const Unit* x) const;
  std::int32_t Find(Unit u, std::int32_t start = 0) const;
  std::int32_t Find(const PluginString& text, std::int32_t start = 0) const;
  PluginString Mid(std::int32_t start, std::int32_t count) const;
  PluginString Mid(std::int32_t start) const;
  PluginString Left(std::int32_t n) const;
  PluginString Right(std::int32_t n) const;

 private:
  void DropNarrow();

  platform::SysString sys_;
  char* narrow_;
  std::int32_t narrow_length_;
};

PluginString operator+(const PluginString& a, const PluginString& b);
PluginString operator+(const PluginString& a, const Unit* b);
PluginString operator+(const Unit* a, const PluginString& b);
PluginString operator+(const PluginString& a, const char* b);
PluginString operator+(const char* a, const PluginString& b);

}  // namespace pellorin
