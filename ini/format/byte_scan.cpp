#include "ini/format/byte_scan.h"

#include <cstdint>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define PELLORIN_SCAN_SSE2 1
#endif

namespace pellorin {
namespace {

constexpr unsigned char kCtrlZ = 0x1A;

bool IsStop(unsigned char b, ScanStops stops) {
  return b == static_cast<unsigned char>(stops.target) || b == kCtrlZ ||
         (stops.nul && b == 0) || (stops.high_bytes && b >= 0x80);
}

const char* FindStopTail(const char* p, const char* to, ScanStops stops) {
  while (p < to && !IsStop(static_cast<unsigned char>(*p), stops)) ++p;
  return p;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Bit 7 of a lane may be set where w has a zero byte: never a miss, now
// and then a lane too many (which the byte-wise look after it rules out).
std::uint64_t MayHoldZero(std::uint64_t w) { return (w - kOnes) & ~w & kHighs; }

#ifdef PELLORIN_SCAN_SSE2
// 32 bytes a step. On the 32-bit target this is built for SSE2 alone and
// only called where the processor reports it.
__attribute__((target("sse2"))) const char* FindStopSse2(const char* p,
                                                          const char* to,
                                                          ScanStops stops) {
  const __m128i target = _mm_set1_epi8(stops.target);
  const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  // Without the NUL the third compare looks for the Ctrl-Z again.
  const __m128i third = stops.nul ? _mm_setzero_si128() : ctrl_z;
  const int high = stops.high_bytes ? 0xFFFF : 0;
  while (to - p >= 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i hits_a = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(a, target), _mm_cmpeq_epi8(a, ctrl_z)),
        _mm_cmpeq_epi8(a, third));
    const __m128i hits_b = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(b, target), _mm_cmpeq_epi8(b, ctrl_z)),
        _mm_cmpeq_epi8(b, third));
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(hits_a) |
                              (_mm_movemask_epi8(a) & high)) |
        (static_cast<unsigned>(_mm_movemask_epi8(hits_b) |
                               (_mm_movemask_epi8(b) & high))
         << 16);
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 32;
  }
  return FindStopTail(p, to, stops);
}

bool HasSse2() {
#ifdef __x86_64__
  return true;  // every x86-64 processor has it
#else
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") != 0;
  }();
  return has;
#endif
}
#endif

}  // namespace

const char* FindStopPortable(const char* p, const char* to, ScanStops stops) {
  const std::uint64_t target =
      kOnes * static_cast<unsigned char>(stops.target);
  const std::uint64_t ctrl_z = kOnes * kCtrlZ;
  const std::uint64_t high = stops.high_bytes ? kHighs : 0;
  const std::uint64_t nul = stops.nul ? ~std::uint64_t{0} : 0;
  while (to - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t hits = MayHoldZero(w ^ target) |
                               MayHoldZero(w ^ ctrl_z) |
                               (MayHoldZero(w) & nul) | (w & high);
    if (hits != 0) {
      const char* stop = FindStopTail(p, p + 8, stops);
      if (stop < p + 8) return stop;
    }
    p += 8;
  }
  return FindStopTail(p, to, stops);
}

const char* FindStop(const char* from, const char* to, ScanStops stops) {
#ifdef PELLORIN_SCAN_SSE2
  if (HasSse2()) return FindStopSse2(from, to, stops);
#endif
  return FindStopPortable(from, to, stops);
}

}  // namespace pellorin
