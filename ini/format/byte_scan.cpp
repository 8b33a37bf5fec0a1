#include "ini/format/byte_scan.h"

#include <cstdint>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define PELLORIN_SCAN_SSE2 1
// Built for SSE2 whatever the target's default. A 32-bit Windows thread's
// stack is aligned to 4 bytes only, and SSE2 spills need 16: the stack is
// aligned again on entry.
#define PELLORIN_SSE2_CODE \
  __attribute__((target("sse2"), force_align_arg_pointer))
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

// The plain-line rules take every byte up to a space for a blank: a
// control character at a line's start or before its CR makes it go the
// full way too, which costs a little and loses nothing.
bool AtMostSpace(unsigned char b) { return b <= 0x20; }

// A byte that no plain line begins with.
bool StartsNoPlainLine(unsigned char b) {
  return AtMostSpace(b) || b == '[' || b >= 0x80;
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
PELLORIN_SSE2_CODE const char* FindStopSse2(const char* p, const char* to,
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
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i hits_a = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(a, target), _mm_cmpeq_epi8(a, ctrl_z)),
        _mm_cmpeq_epi8(a, third));
    const __m128i hits_b = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(b, target), _mm_cmpeq_epi8(b, ctrl_z)),
        _mm_cmpeq_epi8(b, third));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits_a) |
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

// PlainRun's rules from the byte at i (at least 2) on, where the run so far
// ends at run_end (after the last LF taken): the new end of the run.
std::size_t PlainRunTail(const char* from, std::size_t i, std::size_t count,
                         std::size_t run_end) {
  for (; i < count; ++i) {
    if (NotInPlainLine(from + i, from + count)) return run_end;
    if (from[i] != '\n') continue;
    if (from[i - 1] != '\r' ||
        AtMostSpace(static_cast<unsigned char>(from[i - 2]))) {
      return run_end;
    }
    run_end = i + 1;
    if (i + 1 < count &&
        StartsNoPlainLine(static_cast<unsigned char>(from[i + 1]))) {
      return run_end;
    }
  }
  return run_end;
}

#ifdef PELLORIN_SCAN_SSE2
// One bit per byte of the 64 at p where the byte matches.
struct Masks64 {
  std::uint64_t lf, cr, space_or_less, no_start, not_plain, blank;
};

// The byte mask of x, as bits from shift on.
PELLORIN_SSE2_CODE inline std::uint64_t Bits(__m128i x, int shift) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x)))
         << shift;
}

PELLORIN_SSE2_CODE inline __attribute__((always_inline)) Masks64 MasksOf(
    const char* p) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i bracket = _mm_set1_epi8('[');
  const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i zero = _mm_setzero_si128();
  Masks64 m{0, 0, 0, 0, 0, 0};
  // (Unrolled, so that each shift is a constant.)
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, space), v);
    const int shift = 16 * k;
    const std::uint64_t high = Bits(v, shift);
    m.lf |= Bits(_mm_cmpeq_epi8(v, lf), shift);
    m.cr |= Bits(_mm_cmpeq_epi8(v, cr), shift);
    m.space_or_less |= Bits(low, shift);
    m.no_start |=
        Bits(_mm_or_si128(low, _mm_cmpeq_epi8(v, bracket)), shift) | high;
    m.not_plain |=
        Bits(_mm_or_si128(_mm_cmpeq_epi8(v, ctrl_z), _mm_cmpeq_epi8(v, zero)),
             shift) |
        high;
    m.blank |= Bits(
        _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)), shift);
  }
  return m;
}

// 64 bytes a step, as bit masks: a line end at bit k is judged by the CR
// bit at k - 1, the blank bit at k - 2 and the start bit at k + 1; the bits
// that cross into the step before are carried, the byte after is read.
PELLORIN_SSE2_CODE std::size_t PlainRunSse2(const char* from,
                                            std::size_t count) {
  std::size_t run_end = 0;
  std::size_t i = 0;
  std::uint64_t cr_carry = 0;     // bit 0: the byte before the step is a CR
  std::uint64_t space_carry = 0;  // bits 0 and 1: the two bytes before it
  for (; i + 65 <= count; i += 64) {
    const Masks64 m = MasksOf(from + i);
    const unsigned char next = static_cast<unsigned char>(from[i + 64]);
    const std::uint64_t lf_after =
        (m.lf >> 1) | (next == '\n' ? std::uint64_t{1} << 63 : 0);
    const std::uint64_t no_start_after =
        (m.no_start >> 1) |
        (StartsNoPlainLine(next) ? std::uint64_t{1} << 63 : 0);
    const std::uint64_t cr_before = (m.cr << 1) | cr_carry;
    const std::uint64_t space_two_before = (m.space_or_less << 2) | space_carry;
    const std::uint64_t bad_ends = m.lf & ~(cr_before & ~space_two_before);
    const std::uint64_t bad_starts = m.lf & no_start_after;
    const std::uint64_t not_plain = m.not_plain | (m.cr & ~lf_after);
    const std::uint64_t stops = bad_ends | bad_starts | not_plain;
    if (stops != 0) {
      const std::uint64_t bit = stops & (~stops + 1);  // the first
      // The line ends before the stop are taken; a line end after which
      // no plain line begins is taken itself.
      std::uint64_t taken = m.lf & (bit - 1);
      if ((bad_starts & bit) != 0 && (bad_ends & bit) == 0) taken |= bit;
      if (taken != 0) {
        run_end = i + 64 - static_cast<std::size_t>(__builtin_clzll(taken));
      }
      return run_end;
    }
    if (m.lf != 0) {
      run_end = i + 64 - static_cast<std::size_t>(__builtin_clzll(m.lf));
    }
    cr_carry = m.cr >> 63;
    space_carry = m.space_or_less >> 62;
  }
  return PlainRunTail(from, i < 2 ? 2 : i, count, run_end);
}

// The bits below bit n (n at most 64).
inline std::uint64_t Below(std::size_t n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// Copies the 64 bytes at p to out but those whose bit is set in dropped;
// returns the end of what it wrote. Each piece goes as 64 bytes, without a
// branch on its length: up to 63 bytes after p's 64 are read, and up to 63
// bytes after the piece are written (then overwritten, or past the result).
PELLORIN_SSE2_CODE inline __attribute__((always_inline)) char* CopyKept(
    const char* p, std::uint64_t dropped, char* out) {
  std::uint64_t keep = ~dropped;
  while (keep != 0) {
    const int first = __builtin_ctzll(keep);
    const std::uint64_t rest = ~(keep >> first);
    const int length = rest == 0 ? 64 - first : __builtin_ctzll(rest);
    const __m128i* from = reinterpret_cast<const __m128i*>(p + first);
    __m128i* to = reinterpret_cast<__m128i*>(out);
    const __m128i a = _mm_loadu_si128(from);
    const __m128i b = _mm_loadu_si128(from + 1);
    const __m128i c = _mm_loadu_si128(from + 2);
    const __m128i d = _mm_loadu_si128(from + 3);
    _mm_storeu_si128(to, a);
    _mm_storeu_si128(to + 1, b);
    _mm_storeu_si128(to + 2, c);
    _mm_storeu_si128(to + 3, d);
    out += length;
    keep &= ~Below(static_cast<std::size_t>(first + length));
  }
  return out;
}

// PlainRunSse2's masks, and besides them the blanks that begin lines: a
// blank at a line's start is the first of a span that an addition clears
// at once (its carry runs through the span and lands on the byte after
// it, the line's first byte, which must then begin a plain line). The
// bytes of the spans are left out of the copy. The last bytes are judged
// from a copy filled up with NULs, which end the run.
PELLORIN_SSE2_CODE TrimmedRun CopyTrimmedRunSse2(const char* from,
                                                 std::size_t count, char* out,
                                                 bool starts_line) {
  std::uint64_t start_carry = starts_line ? 1 : 0;  // bit 0 begins a line
  std::uint64_t cr_carry = 0;  // bit 0: the byte before the block is a CR
  // Bits 0 and 1: the two bytes before the block are at most a space. For
  // the first block it matters not: a line end among its first two bytes
  // is a bad end, or its line begins with a CR.
  std::uint64_t space_carry = 0;
  std::uint64_t span_carry = 0;  // a span runs on into the block
  char* o = out;
  // Where the run ends so far: the block of its last LF, what was written
  // before that block, the bytes of the block taken and those dropped.
  std::size_t end_block = 0;
  std::size_t end_written = 0;
  std::size_t end_taken = 0;
  std::uint64_t end_dropped = 0;
  char last[128];
  for (std::size_t i = 0; i < count; i += 64) {
    const char* p = from + i;
    unsigned char next = 0;
    const std::size_t left = count - i;
    if (left < 128) {  // (CopyKept reads 63 bytes past the block)
      std::memset(last, 0, sizeof last);
      std::memcpy(last, p, left);
      p = last;
      if (left > 64) next = static_cast<unsigned char>(last[64]);
    } else {
      next = static_cast<unsigned char>(p[64]);
    }
    const Masks64 m = MasksOf(p);
    const std::uint64_t lf_after =
        (m.lf >> 1) | (next == '\n' ? std::uint64_t{1} << 63 : 0);
    const std::uint64_t starts = (m.lf << 1) | start_carry;
    std::uint64_t sum = 0;
    const bool over = __builtin_add_overflow(m.blank, starts & m.blank, &sum);
    const bool over_too = __builtin_add_overflow(sum, span_carry, &sum);
    const std::uint64_t dropped = m.blank & ~sum;
    const std::uint64_t firsts = (starts & ~m.blank) | (sum & ~m.blank);
    const std::uint64_t cr_before = (m.cr << 1) | cr_carry;
    const std::uint64_t space_two_before = (m.space_or_less << 2) | space_carry;
    const std::uint64_t bad_ends = m.lf & ~(cr_before & ~space_two_before);
    const std::uint64_t stops =
        m.not_plain | (m.cr & ~lf_after) | bad_ends | (firsts & m.no_start);
    // The lines whose LF comes before the first stop are taken.
    const std::uint64_t taken =
        stops == 0 ? m.lf : m.lf & ((stops & (~stops + 1)) - 1);
    if (taken != 0) {
      end_block = i;
      end_written = static_cast<std::size_t>(o - out);
      end_taken = 64 - static_cast<std::size_t>(__builtin_clzll(taken));
      end_dropped = dropped;
    }
    o = CopyKept(p, dropped, o);
    if (stops != 0) break;
    start_carry = m.lf >> 63;
    cr_carry = m.cr >> 63;
    space_carry = m.space_or_less >> 62;
    span_carry = (over || over_too) ? 1 : 0;
  }
  if (end_taken == 0) return TrimmedRun{0, 0};
  const std::size_t dropped_count = static_cast<std::size_t>(
      __builtin_popcountll(end_dropped & Below(end_taken)));
  return TrimmedRun{end_block + end_taken,
                    end_written + end_taken - dropped_count};
}
#endif

// The first two bytes, where the four loads cannot reach yet: the run
// begins only with a plain line's first byte, and a line of one byte is
// never plain.
bool PlainRunMayBegin(const char* from, std::size_t count) {
  if (count == 0 || StartsNoPlainLine(static_cast<unsigned char>(from[0])))
    return false;
  return count < 2 ||
         (from[1] != '\n' && !NotInPlainLine(from + 1, from + count));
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

TrimmedRun CopyTrimmedRunPortable(const char* from, const char* to, char* out,
                                  bool starts_line) {
  TrimmedRun run{0, 0};
  const char* p = from;
  for (bool first = true;; first = false) {
    const char* line = p;
    if (starts_line || !first) {
      while (p < to && (*p == ' ' || *p == '\t')) ++p;
    }
    if (p == to || StartsNoPlainLine(static_cast<unsigned char>(*p))) break;
    const char* const text = p;
    while (p < to && *p != '\n' && !NotInPlainLine(p, to)) ++p;
    // (A first byte that begins a plain line is no CR: p - 2 >= text.)
    if (p == to || *p != '\n' || p[-1] != '\r' ||
        AtMostSpace(static_cast<unsigned char>(p[-2]))) {
      break;
    }
    ++p;
    std::memcpy(out + run.written, text, static_cast<std::size_t>(p - text));
    run.written += static_cast<std::size_t>(p - text);
    run.taken += static_cast<std::size_t>(p - line);
  }
  return run;
}

TrimmedRun CopyTrimmedRun(const char* from, const char* to, char* out,
                          bool starts_line) {
#ifdef PELLORIN_SCAN_SSE2
  if (HasSse2()) {
    if (from == to || (!starts_line &&
                       StartsNoPlainLine(static_cast<unsigned char>(*from)))) {
      return TrimmedRun{0, 0};
    }
    return CopyTrimmedRunSse2(from, static_cast<std::size_t>(to - from), out,
                              starts_line);
  }
#endif
  return CopyTrimmedRunPortable(from, to, out, starts_line);
}

const char* FindStopPortable(const char* p, const char* to, ScanStops stops) {
  const std::uint64_t target = kOnes * static_cast<unsigned char>(stops.target);
  const std::uint64_t ctrl_z = kOnes * kCtrlZ;
  const std::uint64_t high = stops.high_bytes ? kHighs : 0;
  const std::uint64_t nul = stops.nul ? ~std::uint64_t{0} : 0;
  const std::uint64_t crs = kOnes * '\r';
  const std::uint64_t lone_cr = stops.lone_cr ? ~std::uint64_t{0} : 0;
  while (to - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t hits =
        MayHoldZero(w ^ target) | MayHoldZero(w ^ ctrl_z) |
        (MayHoldZero(w) & nul) | (w & high) | (MayHoldZero(w ^ crs) & lone_cr);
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
