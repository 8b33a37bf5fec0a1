#include "ini/format/ini_reader.h"

#include <algorithm>
#include <cstring>

#include "ini/format/byte_scan.h"
#include "platform/code_page.h"

namespace pellorin {
namespace {

// Small files are read in one go; big ones in blocks that keep the number of
// system calls low.
constexpr std::size_t kFirstBlock = 64 * 1024;
constexpr std::size_t kLargeBlock = 1024 * 1024;
constexpr char kCtrlZ = 0x1A;

}  // namespace

IniReader::IniReader() = default;
IniReader::~IniReader() = default;

void IniReader::Begin(ByteSource& source) {
  source_ = &source;
  open_ = true;
  if (capacity_ == 0) {
    buffer_.reset(new char[kFirstBlock]);
    capacity_ = kFirstBlock;
  }
  begin_ = end_ = ascii_end_ = scanned_ = 0;
  needs_more_ = false;
  buffer_offset_ = nul_offset_ = ctrl_z_offset_ = lone_cr_offset_ = 0;
  input_done_ = at_end_ = read_failed_ = saw_nul_ = grow_on_refill_ = false;
  data_after_ctrl_z_ = undecodable_ = saw_lone_cr_ = false;
  encoding_ = IniEncoding::kAnsi;
  reading_ = UnmarkedReading::kUndecided;
  decoded_.clear();
  next_unit_ = 0;
  // The first block decides the encoding before any line rule is applied:
  // in UTF-16 a zero byte or 0x1A may be half of a character.
  // A source may give fewer bytes than a mark takes at first (a file gives
  // them all): it is read until it has given those or ended.
  constexpr std::size_t kLongestMark = 3;
  std::size_t count = 0;
  while (count < kLongestMark && !input_done_) {
    const long got = ReadBlock(buffer_.get() + count, capacity_ - count);
    if (got <= 0) {
      read_failed_ = got < 0;
      input_done_ = true;
    } else {
      count += static_cast<std::size_t>(got);
    }
  }
  if (count == 0) return;
  // A first read that did not fill the buffer most likely met the end of the
  // file: the buffer grows only once a later read finds more.
  grow_on_refill_ = count == capacity_;
  std::size_t mark = 0;
  encoding_ = DetectEncoding(buffer_.get(), count, &mark);
  if (encoding_ == IniEncoding::kAnsi) {
    Accept(count);
  } else {
    LoadMarked(mark, count);
  }
}

long IniReader::ReadBlock(char* into, std::size_t size) {
  return source_->Read(into, size);
}

void IniReader::ExplainUnfaithful(Failure* why) const {
  if (read_failed_) {
    if (source_ != nullptr) source_->ExplainReadFailure(why);
  } else if (saw_nul_) {
    why->RefusedAt("the file holds a NUL byte", nul_offset_);
  } else if (data_after_ctrl_z_) {
    why->RefusedAt("the file holds data after the Ctrl-Z", ctrl_z_offset_);
  } else if (saw_lone_cr_) {
    why->RefusedAt("the file holds a CR without an LF", lone_cr_offset_);
  } else if (undecodable_) {
    why->Refused(encoding_ == IniEncoding::kUtf8
                     ? "the file's bytes are not all UTF-8, as its mark says"
                     : "the file's bytes are not all UTF-16, as its mark says");
  }
}

void IniReader::Refill() {
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    buffer_offset_ += begin_;
    end_ -= begin_;
    ascii_end_ = ascii_end_ > begin_ ? ascii_end_ - begin_ : 0;
    scanned_ = scanned_ > begin_ ? scanned_ - begin_ : 0;
    begin_ = 0;
  }
  if (end_ == capacity_ || (capacity_ < kLargeBlock && grow_on_refill_)) {
    // A line longer than the buffer, or a file bigger than the first block.
    std::size_t bigger = capacity_ < kLargeBlock ? kLargeBlock : capacity_ * 2;
    std::unique_ptr<char[]> grown(new char[bigger]);
    std::memcpy(grown.get(), buffer_.get(), end_);
    buffer_ = std::move(grown);
    capacity_ = bigger;
  }
  long got = ReadBlock(buffer_.get() + end_, capacity_ - end_);
  if (got <= 0) {
    if (got < 0) read_failed_ = true;
    input_done_ = true;
    needs_more_ = false;  // the end decides what it cuts
    return;
  }
  grow_on_refill_ = true;
  Accept(static_cast<std::size_t>(got));
}

// Takes count fresh bytes at end_ into the unread input. They are scanned
// as the reading goes (ScanFor).
void IniReader::Accept(std::size_t count) {
  end_ += count;
  needs_more_ = false;  // what the byte at scanned_ waited for may be here
}

// The Ctrl-Z at buffer offset at ends the input: text mode reads nothing
// after it.
void IniReader::EndAtCtrlZ(std::size_t at) {
  input_done_ = true;
  ctrl_z_offset_ = buffer_offset_ + at;
  if (at + 1 < end_) {
    data_after_ctrl_z_ = true;
  } else {
    // The Ctrl-Z ended the bytes read: only the file can say whether more
    // follows.
    char probe;
    long more = ReadBlock(&probe, 1);
    if (more > 0) data_after_ctrl_z_ = true;
    if (more < 0) read_failed_ = true;
  }
  end_ = at;
  scanned_ = at;
}

// Scans on from scanned_ for target, dealing on the way with every byte
// the reading must stop at: a Ctrl-Z ends the input, the first NUL is
// noted, the first byte above 0x7F decides how the file reads, and when
// watched the first CR without an LF is noted. Returns the offset of target
// (scanned_ is then past it), or end_ when the buffered input holds none;
// then needs_more_ says whether the reading waits for the bytes after
// scanned_ (those of a UTF-8 sequence, or the LF of a CR, cut by the
// buffer's end).
std::size_t IniReader::ScanFor(char target) {
  char* const base = buffer_.get();
  while (scanned_ < end_ && !needs_more_) {
    const ScanStops stops{target, !saw_nul_,
                          reading_ == UnmarkedReading::kUndecided,
                          watch_lone_cr_ && !saw_lone_cr_};
    const std::size_t at = static_cast<std::size_t>(
        FindStop(base + scanned_, base + end_, stops) - base);
    if (at == end_) {
      scanned_ = end_;
      break;
    }
    const unsigned char b = static_cast<unsigned char>(base[at]);
    if (b == static_cast<unsigned char>(kCtrlZ)) {
      EndAtCtrlZ(at);
      break;
    }
    if (b == static_cast<unsigned char>(target)) {
      scanned_ = at + 1;
      return at;
    }
    if (b == '\r') {  // a CR that no LF follows, in the bytes so far
      if (at + 1 == end_ && !input_done_) {
        scanned_ = at;
        needs_more_ = true;
        break;
      }
      saw_lone_cr_ = true;
      lone_cr_offset_ = buffer_offset_ + at;
      scanned_ = at + 1;
      continue;
    }
    if (b == 0) {
      saw_nul_ = true;
      nul_offset_ = buffer_offset_ + at;
      scanned_ = at + 1;
      continue;
    }
    // The file's first byte above 0x7F: the bytes after it may be still to
    // come, and no line holding it can be taken before they are (its LF,
    // which ends the sequence, has not come yet).
    reading_ = ReadingAt(base + at, end_ - at, input_done_);
    if (reading_ == UnmarkedReading::kUndecided) {
      scanned_ = at;
      needs_more_ = true;
      break;
    }
    if (reading_ == UnmarkedReading::kUtf8) {
      encoding_ = IniEncoding::kUtf8Unmarked;
    }
    scanned_ = at + 1;
  }
  return end_;
}

IniEncoding IniReader::SettleEncoding() {
  // Only the rare rewrite that must choose the new file's encoding first
  // reads ahead like this: every reading command decides on the way.
  while (!HasMark(encoding_) && open_) {
    ScanFor(kCtrlZ);  // (a Ctrl-Z ends the input: it is never returned)
    if (reading_ != UnmarkedReading::kUndecided ||
        (input_done_ && !needs_more_)) {
      break;
    }
    Refill();
  }
  return encoding_;
}

// A marked file: the rest of it is read and decoded whole, and the line
// rules then work on its units.
void IniReader::LoadMarked(std::size_t mark, std::size_t count) {
  std::string raw(buffer_.get() + mark, count - mark);
  for (;;) {
    long got = ReadBlock(buffer_.get(), capacity_);
    if (got < 0) read_failed_ = true;
    if (got <= 0) break;
    raw.append(buffer_.get(), static_cast<std::size_t>(got));
  }
  input_done_ = true;
  if (!DecodeText(raw.data(), raw.size(), encoding_, &decoded_)) {
    undecodable_ = true;
  }
  // Where a unit of the text lies in the file: in UTF-8 a Ctrl-Z or a NUL
  // is the byte itself, in UTF-16 each unit takes two bytes.
  auto offset_of = [&](std::size_t unit, char byte) -> std::uint64_t {
    if (UnitBytes(encoding_) == 2) return mark + 2 * std::uint64_t{unit};
    const std::size_t at = raw.find(byte);
    return mark + (at == std::string::npos ? unit : at);
  };
  std::size_t z = decoded_.find(static_cast<char16_t>(kCtrlZ));
  if (z != std::u16string::npos) {
    if (z + 1 < decoded_.size()) {
      data_after_ctrl_z_ = true;
      ctrl_z_offset_ = offset_of(z, kCtrlZ);
    }
    decoded_.resize(z);
  }
  // A CR of the text: in UTF-8 each is its byte, in UTF-16 its unit.
  const std::size_t lone = watch_lone_cr_
                               ? FindLoneCr(decoded_.data(), decoded_.size())
                               : decoded_.size();
  if (lone < decoded_.size()) {
    saw_lone_cr_ = true;
    lone_cr_offset_ =
        UnitBytes(encoding_) == 2
            ? mark + 2 * std::uint64_t{lone}
            : mark + FindLoneCr(raw.data(),
                                std::min(raw.size(), raw.find(kCtrlZ)), true);
  }
  // A NUL unit is a NUL of the text; zero bytes inside UTF-16 units are not.
  const std::size_t nul = decoded_.find(u'\0');
  if (nul != std::u16string::npos) {
    saw_nul_ = true;
    nul_offset_ = offset_of(nul, '\0');
  }
}

// True when the buffered bytes from start to stop are all below 0x80. Each
// buffered byte is looked at once: the scan runs on to the first high byte
// or the end of the buffered input, so one pass serves every line up to it.
bool IniReader::AsciiRun(std::size_t start, std::size_t stop) {
  if (ascii_end_ < start) ascii_end_ = start;
  // Until a byte above 0x7F has come, the scan has seen only ASCII.
  if (reading_ == UnmarkedReading::kUndecided && ascii_end_ < scanned_) {
    ascii_end_ = scanned_;
  }
  if (ascii_end_ >= stop) return true;
  const char* bytes = buffer_.get();
  std::size_t i = ascii_end_;
  for (; i + 8 <= end_; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  while (i < end_ && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  ascii_end_ = i;
  return ascii_end_ >= stop;
}

std::size_t IniReader::TakePlainLines(const char** bytes) {
  char* const base = buffer_.get();
  *bytes = base + begin_;
  if (at_end_ || saw_nul_ || HasMark(encoding_) || !open_) return 0;
  // Plain lines hold none of the bytes the scan stops at, so the run is
  // scanned too; the line that ends it goes the full way.
  const std::size_t count = PlainRun(base + begin_, base + end_);
  begin_ += count;
  if (scanned_ < begin_) scanned_ = begin_;
  return count;
}

std::size_t IniReader::TrimmedLinesRoom() const {
  return end_ - begin_ + kTrimmedRunSlack;
}

std::size_t IniReader::TakeTrimmedLines(char* out, std::size_t* written,
                                        const UnitSpan* other_than) {
  *written = 0;
  if (at_end_ || saw_nul_ || HasMark(encoding_) || !open_) return 0;
  char* const base = buffer_.get();
  std::size_t at = begin_;
  TrimmedRun run = CopyTrimmedRun(base + at, base + end_, out);
  for (;;) {
    at += run.taken;
    *written += run.written;
    if (other_than == nullptr || at == end_ || base[at] != '[') break;
    // A section start, plain but for its "[" (the run's rules hold for what
    // follows the "["): in the run, with the lines after it, unless it is a
    // header of the section.
    run = CopyTrimmedRun(base + at + 1, base + end_, out + *written + 1, false);
    if (run.taken == 0) break;
    const char* const line = base + at;
    const char* const lf =
        static_cast<const char*>(std::memchr(line, '\n', run.taken + 1));
    if (IsHeaderOfBytes(line, lf - 1, *other_than)) break;
    out[*written] = '[';
    ++at;
    ++*written;
  }
  const std::size_t count = at - begin_;
  begin_ = at;
  if (scanned_ < begin_) scanned_ = begin_;
  return count;
}

// The offset of the LF that ends the line at begin_: among the bytes
// scanned already, or else the next one the scan finds; end_ when the
// buffered input holds none.
std::size_t IniReader::NextLf() {
  if (scanned_ > begin_) {
    char* const base = buffer_.get();
    if (const void* found =
            std::memchr(base + begin_, '\n', scanned_ - begin_)) {
      return static_cast<std::size_t>(static_cast<const char*>(found) - base);
    }
  }
  return ScanFor('\n');
}

bool IniReader::TakeTrimmedLine(const char** bytes, std::size_t* count) {
  if (at_end_ || saw_nul_ || HasMark(encoding_) || !open_) return false;
  char* const base = buffer_.get();
  const std::size_t lf = NextLf();
  // Not read whole yet, or a NUL in it: the full way.
  if (lf == end_ || saw_nul_ || !AsciiRun(begin_, lf)) return false;
  const char* first = base + begin_;
  const char* last = base + lf;
  TrimBytes(&first, &last);
  if (first == last || *first == '[') return false;
  *bytes = first;
  *count = static_cast<std::size_t>(last - first);
  begin_ = lf + 1;
  return true;
}

bool IniReader::BytesAreAscii(const IniLine& line) {
  if (line.decoded || HasMark(encoding_)) return line.ascii;
  if (line.byte_count == 0) return true;
  const std::size_t start =
      static_cast<std::size_t>(line.bytes - buffer_.get());
  return AsciiRun(start, start + line.byte_count);
}

IniLine IniReader::RawLine(const char* bytes, std::size_t count) {
  if (saw_nul_) {
    if (const void* nul = std::memchr(bytes, 0, count)) {
      count = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
    }
  }
  IniLine line;
  line.bytes = bytes;
  line.byte_count = count;
  line.ascii = false;
  line.decoded = false;
  return line;
}

void IniReader::DecodeLine(IniLine* line) {
  if (line->decoded) return;
  line->text = Decode(line->bytes, line->byte_count, &line->ascii);
  line->decoded = true;
}

void IniReader::LineBytes(const IniLine& line, UnitSpan part,
                          const char** bytes, std::size_t* count) const {
  const std::size_t first =
      static_cast<std::size_t>(part.data - line.text.data);
  const std::size_t last = first + static_cast<std::size_t>(part.size);
  if (line.ascii) {
    *bytes = line.bytes + first;
    *count = static_cast<std::size_t>(part.size);
    return;
  }
  const std::size_t units = static_cast<std::size_t>(line.text.size);
  const std::size_t begin =
      first < units ? unit_starts_[first] : line.byte_count;
  const std::size_t end = last < units ? unit_starts_[last] : line.byte_count;
  *bytes = line.bytes + begin;
  *count = end - begin;
}

IniLine IniReader::ReadLine() {
  if (at_end_ || !open_) {
    at_end_ = true;
    return RawLine("", 0);
  }
  if (HasMark(encoding_)) return ReadDecodedLine();
  for (;;) {
    char* const base = buffer_.get();
    char* const p = base + begin_;
    const std::size_t lf = NextLf();
    if (lf < end_) {
      std::size_t n = lf - begin_;
      begin_ = lf + 1;
      if (n > 0 && p[n - 1] == '\r') --n;
      return RawLine(p, n);
    }
    if (input_done_ && !needs_more_) {
      const std::size_t n = end_ - begin_;
      begin_ = end_;
      at_end_ = true;
      return RawLine(p, n);
    }
    Refill();
  }
}

bool IniReader::SkipToSectionStart() {
  if (at_end_ || !open_) {
    at_end_ = true;
    return false;
  }
  // The decoded text of a marked file is looked at line by line.
  if (HasMark(encoding_)) return true;
  std::size_t from = begin_;  // the bytes before it hold no "[" to take
  for (;;) {
    char* const base = buffer_.get();
    std::size_t at = end_;
    if (scanned_ > from) {
      if (const void* found = std::memchr(base + from, '[', scanned_ - from)) {
        at = static_cast<std::size_t>(static_cast<const char*>(found) - base);
      }
    }
    if (at == end_) at = ScanFor('[');
    if (at < end_) {
      // Only blanks between the line's start and the "[": a section start.
      std::size_t start = at;
      while (start > begin_ && base[start - 1] != '\n' &&
             IsBlankByte(static_cast<unsigned char>(base[start - 1]))) {
        --start;
      }
      const bool line_start = start == begin_ || base[start - 1] == '\n';
      if (line_start || static_cast<unsigned char>(base[start - 1]) >= 0x80) {
        // A byte above 0x7F may decode to a blank: the whole line is
        // looked at.
        while (start > begin_ && base[start - 1] != '\n') --start;
        begin_ = start;
        return true;
      }
      from = at + 1;
      continue;
    }
    if (input_done_ && !needs_more_) {
      begin_ = end_;
      at_end_ = true;
      return false;
    }
    // Only the line that the buffered bytes end in is kept for the next
    // block.
    std::size_t last_lf = scanned_;
    while (last_lf > begin_ && base[last_lf - 1] != '\n') --last_lf;
    begin_ = last_lf;
    Refill();
    from = scanned_;
  }
}

IniLine IniReader::ReadDecodedLine() {
  const Unit* p = decoded_.data() + next_unit_;
  std::size_t n;
  std::size_t lf = decoded_.find(u'\n', next_unit_);
  if (lf == std::u16string::npos) {
    n = decoded_.size() - next_unit_;
    next_unit_ = decoded_.size();
    at_end_ = true;
  } else {
    n = lf - next_unit_;
    next_unit_ = lf + 1;
    if (n > 0 && p[n - 1] == u'\r') --n;
  }
  if (saw_nul_) {
    for (std::size_t i = 0; i < n; ++i) {
      if (p[i] == 0) {
        n = i;
        break;
      }
    }
  }
  IniLine line;
  line.text = UnitSpan{p, static_cast<std::int32_t>(n)};
  line.bytes = nullptr;
  line.byte_count = 0;
  line.ascii = false;
  return line;
}

UnitSpan IniReader::Decode(const char* bytes, std::size_t count, bool* ascii) {
  if (units_.size() < count) units_.resize(count < 256 ? 256 : count);
  Unit* out = units_.data();
  // Eight bytes at a time: the test for a high bit and the widening are
  // the whole cost of an ASCII line.
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    seen |= word;
    for (std::size_t j = 0; j < 8; ++j) {
      out[i + j] = static_cast<unsigned char>(bytes[i + j]);
    }
  }
  for (; i < count; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    seen |= b;
    out[i] = b;
  }
  *ascii = (seen & 0x8080808080808080ull) == 0;
  if (*ascii) return UnitSpan{out, static_cast<std::int32_t>(count)};
  if (encoding_ == IniEncoding::kUtf8Unmarked) {
    mixed_units_.clear();
    unit_starts_.clear();
    DecodeUnmarkedUtf8(bytes, count, &mixed_units_, &unit_starts_);
    return UnitSpan{mixed_units_.data(),
                    static_cast<std::int32_t>(mixed_units_.size())};
  }
  int n = static_cast<int>(count);
  int needed = platform::AnsiToWide(bytes, n, nullptr, 0);
  if (needed <= 0) return UnitSpan{out, 0};
  if (units_.size() < static_cast<std::size_t>(needed)) units_.resize(needed);
  int made = platform::AnsiToWide(bytes, n, units_.data(), needed);
  return UnitSpan{units_.data(), made};
}

void IniReader::Close() {
  if (open_ && source_ != nullptr) source_->Close();
  open_ = false;
}

}  // namespace pellorin
