#include "ini/ini_stream.h"

#include <cstring>

#include "platform/code_page.h"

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
  begin_ = end_ = total_read_ = 0;
  input_done_ = at_end_ = read_failed_ = saw_nul_ = false;
  return true;
}

bool IniStream::OpenForWriting(const Unit* path) {
  if (path == nullptr || path[0] == 0) return false;
  if (!file_.Open(path, platform::File::Mode::kWrite)) return false;
  write_failed_ = false;
  out_.clear();
  return true;
}

bool IniStream::OpenNewForWriting(const Unit* path) {
  if (path == nullptr || path[0] == 0) return false;
  if (!file_.Open(path, platform::File::Mode::kCreateNew)) return false;
  write_failed_ = false;
  out_.clear();
  return true;
}

void IniStream::Refill() {
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_ || (capacity_ < kLargeBlock && total_read_ > 0)) {
    // A line longer than the buffer, or a file bigger than the first block.
    std::size_t bigger = capacity_ < kLargeBlock ? kLargeBlock : capacity_ * 2;
    std::unique_ptr<char[]> grown(new char[bigger]);
    std::memcpy(grown.get(), buffer_.get(), end_);
    buffer_ = std::move(grown);
    capacity_ = bigger;
  }
  long got = file_.Read(buffer_.get() + end_, capacity_ - end_);
  if (got < 0) {
    read_failed_ = true;
    input_done_ = true;
    return;
  }
  if (got == 0) {
    input_done_ = true;
    return;
  }
  char* fresh = buffer_.get() + end_;
  std::size_t count = static_cast<std::size_t>(got);
  total_read_ += count;
  if (const void* z = std::memchr(fresh, kCtrlZ, count)) {
    count = static_cast<std::size_t>(static_cast<const char*>(z) - fresh);
    input_done_ = true;  // text mode reads nothing after Ctrl-Z
  }
  if (!saw_nul_ && std::memchr(fresh, 0, count) != nullptr) saw_nul_ = true;
  end_ += count;
}

IniLine IniStream::MakeLine(const char* bytes, std::size_t count) {
  if (saw_nul_) {
    if (const void* nul = std::memchr(bytes, 0, count)) {
      count = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
    }
  }
  IniLine line;
  line.bytes = bytes;
  line.byte_count = count;
  line.text = Decode(bytes, count, &line.ascii);
  return line;
}

IniLine IniStream::ReadLine() {
  if (at_end_ || !file_.IsOpen()) {
    at_end_ = true;
    return MakeLine("", 0);
  }
  for (;;) {
    char* p = buffer_.get() + begin_;
    std::size_t avail = end_ - begin_;
    const void* lf = avail > 0 ? std::memchr(p, '\n', avail) : nullptr;
    if (lf != nullptr) {
      std::size_t n =
          static_cast<std::size_t>(static_cast<const char*>(lf) - p);
      begin_ += n + 1;
      if (n > 0 && p[n - 1] == '\r') --n;
      return MakeLine(p, n);
    }
    if (input_done_) {
      begin_ = end_;
      at_end_ = true;
      return MakeLine(p, avail);
    }
    Refill();
  }
}

UnitSpan IniStream::Decode(const char* bytes, std::size_t count, bool* ascii) {
  if (units_.size() < count) units_.resize(count < 256 ? 256 : count);
  Unit* out = units_.data();
  unsigned char seen = 0;
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    seen |= b;
    out[i] = b;
  }
  *ascii = (seen & 0x80) == 0;
  if (*ascii) return UnitSpan{out, static_cast<std::int32_t>(count)};
  int n = static_cast<int>(count);
  int needed = platform::AnsiToWide(bytes, n, nullptr, 0);
  if (needed <= 0) return UnitSpan{out, 0};
  if (units_.size() < static_cast<std::size_t>(needed)) units_.resize(needed);
  int made = platform::AnsiToWide(bytes, n, units_.data(), needed);
  return UnitSpan{units_.data(), made};
}

void IniStream::Encode(UnitSpan text, std::string* out) {
  out->clear();
  if (text.size == 0) return;
  int needed = platform::WideToAnsi(text.data, text.size, nullptr, 0);
  if (needed <= 0) return;
  out->resize(static_cast<std::size_t>(needed));
  int made = platform::WideToAnsi(text.data, text.size, &(*out)[0], needed);
  out->resize(made > 0 ? static_cast<std::size_t>(made) : 0);
}

bool IniStream::FlushOut() {
  if (!out_.empty() && !write_failed_) {
    if (!file_.Write(out_.data(), out_.size())) write_failed_ = true;
  }
  out_.clear();
  return !write_failed_;
}

bool IniStream::WriteLine(const char* bytes, std::size_t count) {
  if (write_failed_) return false;
  while (const void* lf =
             count > 0 ? std::memchr(bytes, '\n', count) : nullptr) {
    std::size_t n =
        static_cast<std::size_t>(static_cast<const char*>(lf) - bytes);
    out_.append(bytes, n);
    out_.append("\r\n", 2);
    bytes += n + 1;
    count -= n + 1;
  }
  out_.append(bytes, count);
  out_.append("\r\n", 2);
  if (out_.size() >= kWriteChunk) return FlushOut();
  return true;
}

bool IniStream::WriteReadLine(const char* bytes, std::size_t count) {
  if (write_failed_) return false;
  out_.append(bytes, count);
  out_.append("\r\n", 2);
  if (out_.size() >= kWriteChunk) return FlushOut();
  return true;
}

bool IniStream::WriteLine(UnitSpan text) {
  std::string bytes;
  Encode(text, &bytes);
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
  out_.clear();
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
