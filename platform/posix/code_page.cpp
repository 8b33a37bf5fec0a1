// The stand-in's ANSI code page: Windows-1252 as Windows converts it. The
// five bytes the code page leaves undefined map to the C1 controls of the
// same value, units it cannot hold take their best-fit byte or '?'.
#include "platform/code_page.h"

#include "platform/posix/code_page_best_fit.h"
#include "platform/posix/last_error.h"

namespace platform {
namespace {

// Units of the bytes 0x80 to 0x9F; every other byte is its own unit.
constexpr Unit kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr unsigned char kDefaultChar = '?';

Unit ByteToUnit(unsigned char b) {
  return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : Unit{b};
}

// The byte that converts back to u, or -1 when there is none.
int ExactByte(Unit u) {
  if (u < 0x80 || (u >= 0xA0 && u < 0x100)) return static_cast<int>(u);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == u) return 0x80 + i;
  }
  return -1;
}

unsigned char UnitToByte(Unit u) {
  int b = ExactByte(u);
  if (b < 0) b = BestFitByte(u);
  return b < 0 ? kDefaultChar : static_cast<unsigned char>(b);
}

template <typename T>
int MeasureWithNul(const T* s) {
  int n = 0;
  while (s[n] != 0) ++n;
  return n + 1;
}

// Both directions turn one element into exactly one, with the same checks
// and buffer rules.
template <typename In, typename Out, typename Map>
int ConvertEach(const In* in, int n, Out* out, int out_cap, Map map) {
  if (in == nullptr || n == 0 || out_cap < 0) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  if (n < 0) n = MeasureWithNul(in);
  if (out_cap == 0) return n;
  if (out_cap < n) {
    SetLastError(kErrorInsufficientBuffer);
    return 0;
  }
  for (int i = 0; i < n; ++i) out[i] = map(in[i]);
  return n;
}

}  // namespace

int AnsiToWide(const char* bytes, int n, Unit* out, int out_cap) {
  return ConvertEach(bytes, n, out, out_cap, [](char b) {
    return ByteToUnit(static_cast<unsigned char>(b));
  });
}

// Windows replaces each half of a surrogate pair on its own, so a unit
// always gives one byte.
int WideToAnsi(const Unit* text, int n, char* out, int out_cap) {
  return ConvertEach(text, n, out, out_cap,
                     [](Unit u) { return static_cast<char>(UnitToByte(u)); });
}

bool AnsiCanHold(const Unit* text, int n) {
  for (int i = 0; i < n; ++i) {
    if (ExactByte(text[i]) < 0) return false;
  }
  return true;
}

int AnsiLength(const char* s) {
  return s == nullptr ? 0 : MeasureWithNul(s) - 1;
}

}  // namespace platform
