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

bool IsStop(const char* p, const char* to, ScanStops stops) {
  const unsigned char b = static_cast<unsigned char>(*p);
  return b == static_cast<unsigned char>(stops.target) || b == kCtrlZ ||
         (stops.nul && b == 0) || (stops.high_bytes && b >= 0x80) ||
         (stops.lone_cr && b == '\r' && (p + 1 == to || p[1] != '\n'));
}

// The first stop among the bytes from p to until, or until; to is the end
// of the bytes (which a CR's LF may lie beyond until).
const char* FindStopTail(const char* p, const char* until, const char* to,
                         ScanStops stops) {
  while (p < until && !IsStop(p, to, stops)) ++p;
  return p;
}

bool IsBlank(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }

// A byte that no plain line begins with.
bool StartsNoPlainLine(unsigned char b) {
  return b <= 0x0D || b == ' ' || b == '[' || b == kCtrlZ || b >= 0x80;
}

// A byte that no plain line holds: one above 0x7F, a Ctrl-Z, a NUL, or a
// CR that no LF follows (to is the end of the bytes).
bool NotInPlainLine(const char* p, const char* to) {
  const unsigned char b = static_cast<unsigned char>(*p);
  return b >= 0x80 || b == kCtrlZ || b == 0 ||
         (b == '\r' && (p + 1 == to || p[1] != '\n'));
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
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  // The byte after the 32 is looked at too (a CR's LF).
  while (to - p > 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i hits_a = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(a, target), _mm_cmpeq_epi8(a, ctrl_z)),
        _mm_cmpeq_epi8(a, third));
    const __m128i hits_b = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(b, target), _mm_cmpeq_epi8(b, ctrl_z)),
        _mm_cmpeq_epi8(b, third));
    unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(hits_a) |
                              (_mm_movemask_epi8(a) & high)) |
        (static_cast<unsigned>(_mm_movemask_epi8(hits_b) |
                               (_mm_movemask_epi8(b) & high))
         << 16);
    if (stops.lone_cr) {
      const unsigned crs =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, cr))) |
          (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, cr)))
           << 16);
      if (crs != 0) {
        const unsigned lfs =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, lf))) |
            (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, lf)))
             << 16);
        // Bit i: an LF follows byte i.
        const unsigned lf_after =
            (lfs >> 1) | (p[32] == '\n' ? 0x80000000u : 0u);
        mask |= crs & ~lf_after;
      }
    }
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 32;
  }
  return FindStopTail(p, to, to, stops);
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

// PlainRun's rules from the byte at i on, where the run so far ends at
// run_end (after the last LF taken): the new end of the run.
std::size_t PlainRunTail(const char* from, std::size_t i, std::size_t count,
                         std::size_t run_end) {
  for (; i < count; ++i) {
    const unsigned char b = static_cast<unsigned char>(from[i]);
    if (NotInPlainLine(from + i, from + count)) return run_end;
    if (b != '\n') continue;
    if (from[i - 1] != '\r' || IsBlank(static_cast<unsigned char>(from[i - 2])))
      return run_end;
    run_end = i + 1;
    if (i + 1 < count && StartsNoPlainLine(static_cast<unsigned char>(from[i + 1])))
      return run_end;
  }
  return run_end;
}

#ifdef PELLORIN_SCAN_SSE2
// Bytes of v that are blanks: a space, or 0x09 to 0x0D.
__attribute__((target("sse2"))) __m128i Blanks(__m128i v) {
  const __m128i from_tab = _mm_sub_epi8(v, _mm_set1_epi8(0x09));
  const __m128i in_range =
      _mm_cmpeq_epi8(_mm_min_epu8(from_tab, _mm_set1_epi8(0x04)), from_tab);
  return _mm_or_si128(in_range, _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
}

__attribute__((target("sse2"))) std::size_t PlainRunSse2(const char* from,
                                                         std::size_t count) {
  // Each line end at i is judged with the bytes at i - 2, i - 1 and i + 1:
  // four loads, each a byte apart.
  std::size_t run_end = 0;
  std::size_t i = 2;
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i control_end = _mm_set1_epi8(0x0D);
  const __m128i bracket = _mm_set1_epi8('[');
  const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  for (; i + 17 <= count; i += 16) {
    const __m128i here =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i before =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i - 1));
    const __m128i two_before =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i - 2));
    const __m128i after =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 1));
    const unsigned lfs =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, lf)));
    // Bytes that no plain line holds: above 0x7F, Ctrl-Z, NUL, and a CR
    // that no LF follows.
    const __m128i lone_cr = _mm_andnot_si128(_mm_cmpeq_epi8(after, lf),
                                             _mm_cmpeq_epi8(here, cr));
    const unsigned highs =
        static_cast<unsigned>(_mm_movemask_epi8(here)) |
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(here, ctrl_z),
                         _mm_cmpeq_epi8(here, _mm_setzero_si128())),
            lone_cr)));
    if (lfs == 0 && highs == 0) continue;
    // A line end that ends no plain line: no CR before it, or a blank
    // before the CR.
    const __m128i good_end = _mm_andnot_si128(Blanks(two_before),
                                              _mm_cmpeq_epi8(before, cr));
    const unsigned bad_ends =
        lfs & ~static_cast<unsigned>(_mm_movemask_epi8(good_end));
    // A line end after which no plain line begins: a control character or
    // blank (at most 0x0D, or a space), "[", or a byte above 0x7F.
    const __m128i no_start = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(after, control_end), after),
                     _mm_cmpeq_epi8(after, _mm_set1_epi8(' '))),
        _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(after, bracket),
                         _mm_cmpeq_epi8(after, ctrl_z)),
            _mm_cmplt_epi8(after, _mm_setzero_si128())));
    const unsigned bad_starts =
        lfs & static_cast<unsigned>(_mm_movemask_epi8(no_start));
    const unsigned stops = bad_ends | highs | bad_starts;
    if (stops == 0) {
      run_end = i + 32 - static_cast<std::size_t>(__builtin_clz(lfs));
      continue;
    }
    const unsigned first = static_cast<unsigned>(__builtin_ctz(stops));
    const unsigned bit = 1u << first;
    // The line ends before the stop are taken; a line end after which no
    // plain line begins is taken itself.
    unsigned taken = lfs & (bit - 1);
    if ((bad_starts & bit) != 0 && (bad_ends & bit) == 0) taken |= bit;
    if (taken != 0) {
      run_end = i + 32 - static_cast<std::size_t>(__builtin_clz(taken));
    }
    return run_end;
  }
  return PlainRunTail(from, i, count, run_end);
}
#endif

// The first two bytes, where the four loads cannot reach yet: the run
// begins only with a plain line's first byte, and a line of one byte is
// never plain.
bool PlainRunMayBegin(const char* from, std::size_t count) {
  if (count == 0 || StartsNoPlainLine(static_cast<unsigned char>(from[0])))
    return false;
  return count < 2 || (from[1] != '\n' && !NotInPlainLine(from + 1, from + count));
}

}  // namespace

std::size_t PlainRunPortable(const char* from, const char* to) {
  const std::size_t count = static_cast<std::size_t>(to - from);
  if (!PlainRunMayBegin(from, count)) return 0;
  return PlainRunTail(from, 2, count, 0);
}

std::size_t PlainRun(const char* from, const char* to) {
#ifdef PELLORIN_SCAN_SSE2
  if (HasSse2()) {
    const std::size_t count = static_cast<std::size_t>(to - from);
    if (!PlainRunMayBegin(from, count)) return 0;
    return PlainRunSse2(from, count);
  }
#endif
  return PlainRunPortable(from, to);
}

const char* FindStopPortable(const char* p, const char* to, ScanStops stops) {
  const std::uint64_t target =
      kOnes * static_cast<unsigned char>(stops.target);
  const std::uint64_t ctrl_z = kOnes * kCtrlZ;
  const std::uint64_t high = stops.high_bytes ? kHighs : 0;
  const std::uint64_t nul = stops.nul ? ~std::uint64_t{0} : 0;
  const std::uint64_t crs = kOnes * '\r';
  const std::uint64_t lone_cr = stops.lone_cr ? ~std::uint64_t{0} : 0;
  while (to - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t hits = MayHoldZero(w ^ target) |
                               MayHoldZero(w ^ ctrl_z) |
                               (MayHoldZero(w) & nul) | (w & high) |
                               (MayHoldZero(w ^ crs) & lone_cr);
    if (hits != 0) {
      const char* stop = FindStopTail(p, p + 8, to, stops);
      if (stop < p + 8) return stop;
    }
    p += 8;
  }
  return FindStopTail(p, to, to, stops);
}

const char* FindStop(const char* from, const char* to, ScanStops stops) {
#ifdef PELLORIN_SCAN_SSE2
  if (HasSse2()) return FindStopSse2(from, to, stops);
#endif
  return FindStopPortable(from, to, stops);
}

}  // namespace pellorin
