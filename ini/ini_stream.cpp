#include "ini/ini_stream.h"

#include <cstring>
#include <string_view>

#include "platform/code_page.h"
#include "plugin/module.h"

namespace pellorin {
namespace {

// Small files are read in one go; big ones in blocks that keep the number of
// system calls low.
constexpr std::size_t kFirstBlock = 64 * 1024;
constexpr std::size_t kLargeBlock = 1024 * 1024;
constexpr std::size_t kWriteChunk = 256 * 1024;
constexpr char kCtrlZ = 0x1A;

}  // namespace

IniStream::IniStream() = default;
IniStream::~IniStream() = default;

bool IniStream::OpenForReading(const Unit* path) {
  if (path == nullptr || path[0] == 0) return false;
  if (!file_.Open(path, platform::File::Mode::kRead)) return false;
  if (capacity_ == 0) {
    buffer_.reset(new char[kFirstBlock]);
    capacity_ = kFirstBlock;
  }
  begin_ = end_ = total_read_ = ascii_end_ = 0;
  input_done_ = at_end_ = read_failed_ = saw_nul_ = grow_on_refill_ = false;
  data_after_ctrl_z_ = undecodable_ = false;
  encoding_ = IniEncoding::kAnsi;
  decoded_.clear();
  next_unit_ = 0;
  // The first block decides the encoding before any line rule is applied:
  // in UTF-16 a zero byte or 0x1A may be half of a character.
  long got = file_.Read(buffer_.get(), capacity_);
  if (got <= 0) {
    read_failed_ = got < 0;
    input_done_ = true;
    return true;
  }
  std::size_t count = static_cast<std::size_t>(got);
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
  return true;
}

bool IniStream::OpenForWriting(const Unit* path) {
  return OpenOutput(path, platform::File::Mode::kWrite);
}

bool IniStream::OpenNewForWriting(const Unit* path) {
  return OpenOutput(path, platform::File::Mode::kCreateNew);
}

bool IniStream::OpenOutput(const Unit* path, platform::File::Mode mode) {
  if (path == nullptr || path[0] == 0) return false;
  if (!file_.Open(path, mode)) return false;
  write_failed_ = false;
  output_started_ = false;
  encoding_ = IniEncoding::kAnsi;
  out_size_ = 0;
  return true;
}

void IniStream::Refill() {
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    ascii_end_ = ascii_end_ > begin_ ? ascii_end_ - begin_ : 0;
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
  // Once the library is being unloaded a read fails, so that a command on a
  // big file ends soon by itself; a rewrite then keeps the original.
  long got = ModuleStoppingCommands()
                 ? -1
                 : file_.Read(buffer_.get() + end_, capacity_ - end_);
  if (got < 0) {
    read_failed_ = true;
    input_done_ = true;
    return;
  }
  if (got == 0) {
    input_done_ = true;
    return;
  }
  grow_on_refill_ = true;
  Accept(static_cast<std::size_t>(got));
}

// Takes count fresh bytes at end_ into the unread input, applying the
// Ctrl-Z and NUL rules to them.
void IniStream::Accept(std::size_t count) {
  char* fresh = buffer_.get() + end_;
  total_read_ += count;
  if (const void* z = std::memchr(fresh, kCtrlZ, count)) {
    std::size_t kept =
        static_cast<std::size_t>(static_cast<const char*>(z) - fresh);
    input_done_ = true;  // text mode reads nothing after Ctrl-Z
    if (kept + 1 < count) {
      data_after_ctrl_z_ = true;
    } else {
      // The Ctrl-Z ended the block: only the file can say whether more
      // follows.
      char probe;
      long more = file_.Read(&probe, 1);
      if (more > 0) data_after_ctrl_z_ = true;
      if (more < 0) read_failed_ = true;
    }
    count = kept;
  }
  if (!saw_nul_ && std::memchr(fresh, 0, count) != nullptr) saw_nul_ = true;
  end_ += count;
}

// A marked file: the rest of it is read and decoded whole, and the line
// rules then work on its units.
void IniStream::LoadMarked(std::size_t mark, std::size_t count) {
  std::string raw(buffer_.get() + mark, count - mark);
  for (;;) {
    long got =
        ModuleStoppingCommands() ? -1 : file_.Read(buffer_.get(), capacity_);
    if (got < 0) read_failed_ = true;
    if (got <= 0) break;
    raw.append(buffer_.get(), static_cast<std::size_t>(got));
  }
  input_done_ = true;
  total_read_ = mark + raw.size();
  if (!DecodeText(raw.data(), raw.size(), encoding_, &decoded_)) {
    undecodable_ = true;
  }
  std::size_t z = decoded_.find(static_cast<char16_t>(kCtrlZ));
  if (z != std::u16string::npos) {
    if (z + 1 < decoded_.size()) data_after_ctrl_z_ = true;
    decoded_.resize(z);
  }
  // A NUL unit is a NUL of the text; zero bytes inside UTF-16 units are not.
  if (decoded_.find(u'\0') != std::u16string::npos) saw_nul_ = true;
}

// True when the buffered bytes from start to stop are all below 0x80. Each
// buffered byte is looked at once: the scan runs on to the first high byte
// or the end of the buffered input, so one pass serves every line up to it.
bool IniStream::AsciiRun(std::size_t start, std::size_t stop) {
  if (ascii_end_ < start) ascii_end_ = start;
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

std::size_t IniStream::TakePlainLines(const char** bytes) {
  char* const base = buffer_.get();
  *bytes = base + begin_;
  if (at_end_ || saw_nul_ || encoding_ != IniEncoding::kAnsi ||
      !file_.IsOpen()) {
    return 0;
  }
  // Lines end before the first byte that is no ASCII.
  AsciiRun(begin_, end_);
  const char* const stop = base + ascii_end_;
  const char* p = base + begin_;
  while (p < stop) {
    const unsigned char first = static_cast<unsigned char>(*p);
    // A blank (CR and LF among them: an empty line) or "[" first: the line
    // needs the full rules.
    if (first == ' ' || first <= 0x0D || first == '[') break;
    const void* found =
        std::memchr(p, '\n', static_cast<std::size_t>(stop - p));
    // Not all read yet, or a byte that is no ASCII before its end.
    if (found == nullptr) break;
    const char* lf = static_cast<const char*>(found);
    // At least one character, then CR LF; the character before the CR is
    // no blank, so trimming leaves the line as it is.
    if (lf - p < 2 || lf[-1] != '\r') break;
    const unsigned char last = static_cast<unsigned char>(lf[-2]);
    if (IsBlankByte(last)) break;
    p = lf + 1;
  }
  const std::size_t count = static_cast<std::size_t>(p - *bytes);
  begin_ += count;
  return count;
}

bool IniStream::BytesAreAscii(const IniLine& line) {
  if (line.decoded || encoding_ != IniEncoding::kAnsi) return line.ascii;
  if (line.byte_count == 0) return true;
  const std::size_t start =
      static_cast<std::size_t>(line.bytes - buffer_.get());
  return AsciiRun(start, start + line.byte_count);
}

IniLine IniStream::RawLine(const char* bytes, std::size_t count) {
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

void IniStream::DecodeLine(IniLine* line) {
  if (line->decoded) return;
  line->text = Decode(line->bytes, line->byte_count, &line->ascii);
  line->decoded = true;
}

IniLine IniStream::ReadLine() {
  IniLine line = ReadLineBytes();
  DecodeLine(&line);
  return line;
}

IniLine IniStream::ReadLineBytes() {
  if (at_end_ || !file_.IsOpen()) {
    at_end_ = true;
    return RawLine("", 0);
  }
  if (encoding_ != IniEncoding::kAnsi) return ReadDecodedLine();
  for (;;) {
    char* p = buffer_.get() + begin_;
    std::size_t avail = end_ - begin_;
    const void* lf = avail > 0 ? std::memchr(p, '\n', avail) : nullptr;
    if (lf != nullptr) {
      std::size_t n =
          static_cast<std::size_t>(static_cast<const char*>(lf) - p);
      begin_ += n + 1;
      if (n > 0 && p[n - 1] == '\r') --n;
      return RawLine(p, n);
    }
    if (input_done_) {
      begin_ = end_;
      at_end_ = true;
      return RawLine(p, avail);
    }
    Refill();
  }
}

IniLine IniStream::ReadDecodedLine() {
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

UnitSpan IniStream::Decode(const char* bytes, std::size_t count, bool* ascii) {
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
  int n = static_cast<int>(count);
  int needed = platform::AnsiToWide(bytes, n, nullptr, 0);
  if (needed <= 0) return UnitSpan{out, 0};
  if (units_.size() < static_cast<std::size_t>(needed)) units_.resize(needed);
  int made = platform::AnsiToWide(bytes, n, units_.data(), needed);
  return UnitSpan{units_.data(), made};
}

void IniStream::Encode(UnitSpan text, std::string* out) {
  EncodeText(text, IniEncoding::kAnsi, out);
}

void IniStream::SetEncoding(IniEncoding encoding) {
  encoding_ = encoding;
  const std::string mark = ByteOrderMark(encoding);
  Put(mark.data(), mark.size());
}

void IniStream::GrowOut(std::size_t more) {
  std::size_t capacity = out_capacity_ < 4096 ? 4096 : out_capacity_ * 2;
  while (capacity - out_size_ < more) capacity *= 2;
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (out_size_ > 0) std::memcpy(grown.get(), out_.get(), out_size_);
  out_ = std::move(grown);
  out_capacity_ = capacity;
}

void IniStream::Put(const char* bytes, std::size_t count) {
  if (out_capacity_ - out_size_ < count) GrowOut(count);
  if (count > 0) std::memcpy(out_.get() + out_size_, bytes, count);
  out_size_ += count;
}

void IniStream::AppendLineEnd() {
  const std::string_view end = LineEnd(encoding_);
  Put(end.data(), end.size());
}

bool IniStream::FlushOut() {
  if (!output_started_ && out_size_ > 0) {
    output_started_ = true;
    // Text without a mark that begins with the bytes of one would read back
    // in another encoding (trimming can bring such bytes to the front), so
    // the file is not written that way.
    std::size_t mark = 0;
    if (encoding_ == IniEncoding::kAnsi &&
        DetectEncoding(out_.get(), out_size_, &mark) != IniEncoding::kAnsi) {
      write_failed_ = true;
    }
  }
  if (out_size_ > 0 && !write_failed_) {
    if (!file_.Write(out_.get(), out_size_)) write_failed_ = true;
  }
  out_size_ = 0;
  return !write_failed_;
}

bool IniStream::WriteLine(const char* bytes, std::size_t count) {
  if (write_failed_) return false;
  if (UnitBytes(encoding_) == 2) {
    // An LF unit inside the line becomes CR LF, as for bytes below.
    const std::size_t lf_at = encoding_ == IniEncoding::kUtf16Le ? 0 : 1;
    std::size_t from = 0;
    for (std::size_t i = 0; i + 1 < count; i += 2) {
      if (bytes[i + lf_at] == '\n' && bytes[i + 1 - lf_at] == 0) {
        Put(bytes + from, i - from);
        AppendLineEnd();
        from = i + 2;
      }
    }
    Put(bytes + from, count - from);
    AppendLineEnd();
    if (out_size_ >= kWriteChunk) return FlushOut();
    return true;
  }
  while (const void* lf =
             count > 0 ? std::memchr(bytes, '\n', count) : nullptr) {
    std::size_t n =
        static_cast<std::size_t>(static_cast<const char*>(lf) - bytes);
    Put(bytes, n);
    Put("\r\n", 2);
    bytes += n + 1;
    count -= n + 1;
  }
  Put(bytes, count);
  Put("\r\n", 2);
  if (out_size_ >= kWriteChunk) return FlushOut();
  return true;
}

bool IniStream::WriteReadLine(const char* bytes, std::size_t count) {
  if (write_failed_) return false;
  Put(bytes, count);
  AppendLineEnd();
  if (out_size_ >= kWriteChunk) return FlushOut();
  return true;
}

bool IniStream::WritePlainLines(const char* bytes, std::size_t count) {
  // A run may be as long as a read block: it goes out in the usual chunks.
  while (count > 0 && !write_failed_) {
    const std::size_t room =
        out_size_ < kWriteChunk ? kWriteChunk - out_size_ : 0;
    const std::size_t n = count < room ? count : room;
    Put(bytes, n);
    bytes += n;
    count -= n;
    if (out_size_ >= kWriteChunk) FlushOut();
  }
  return !write_failed_;
}

bool IniStream::WriteLine(UnitSpan text) {
  std::string bytes;
  EncodeLine(text, &bytes);
  return WriteLine(bytes.data(), bytes.size());
}

bool IniStream::Finish(bool sync) {
  if (!file_.IsOpen()) return false;
  bool ok = FlushOut();
  if (ok && sync && !file_.Sync()) ok = false;
  if (!file_.Close()) ok = false;
  return ok;
}

void IniStream::Close() {
  out_size_ = 0;
  file_.Release();
}

std::unique_ptr<IniStream> OpenIniStream(const PluginString& path,
                                         const char* mode) {
  std::unique_ptr<IniStream> stream(new IniStream);
  bool writing = mode != nullptr && mode[0] == 'w';
  bool opened = writing ? stream->OpenForWriting(path.Text())
                        : stream->OpenForReading(path.Text());
  if (!opened) stream.reset();
  return stream;
}

PluginString ReadIniLine(IniStream& stream) {
  IniLine line = stream.ReadLine();
  return PluginString(line.text.data, line.text.size);
}

bool WriteIniLine(IniStream& stream, const PluginString& line) {
  return stream.WriteLine(SpanOf(line));
}

}  // namespace pellorin
