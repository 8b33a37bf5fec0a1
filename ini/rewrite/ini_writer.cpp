/*
 * Buffers encoded lines in out_ and hands them to a platform::File. A normal open flushes whenever
 * the buffer reaches kWriteChunk, an in-place open holds everything until Finish reserves disk
 * space and writes it at once, and a dry open only inspects the output. Every flush passes
 * FlushOut, whose first run refuses unmarked output that DetectEncoding would read as another
 * encoding, and which records through ReadingOf how unmarked text reads. out_ascii_ marks a prefix
 * known to be ASCII, so only the bytes after it are scanned. The order is an open, SetEncoding
 * once, the lines, then Finish, FinishKeepingOpen or Close.
 */
#include "ini/rewrite/ini_writer.h"

#include <cstring>
#include <string>
#include <string_view>

#include "ini/rewrite/temp_files.h"
#include "platform/thread.h"

namespace pellorin {
namespace {

// Output goes to the file in chunks of this size.
constexpr std::size_t kWriteChunk = 256 * 1024;

}  // namespace

IniWriter::IniWriter() = default;

// Keeps the first error: a later failure, such as the close after a failed write, does not replace
// it.
bool IniWriter::Failed() {
  if (error_ == 0) error_ = platform::LastError();
  write_failed_ = true;
  return false;
}
IniWriter::~IniWriter() = default;

bool IniWriter::Open(const Unit* path) {
  return OpenOutput(path, platform::File::Mode::kWrite);
}

bool IniWriter::OpenNew(const Unit* path) {
  return OpenOutput(path, platform::File::Mode::kCreateNew);
}

bool IniWriter::OpenInPlace(const Unit* path) {
  // whole_ is set after OpenOutput, because Reset inside it clears whole_.
  if (!OpenOutput(path, platform::File::Mode::kOverwrite)) return false;
  whole_ = true;
  return true;
}

bool IniWriter::OpenTempBeside(const Unit* path, std::u16string* temp) {
  // Clears the error and the refusal itself, since this open does not go through OpenOutput.
  error_ = 0;
  mark_refused_ = false;
  if (!CreateTempBeside(file_, path, temp)) {
    error_ = platform::LastError();
    return false;
  }
  Reset();
  return true;
}

bool IniWriter::OpenOutput(const Unit* path, platform::File::Mode mode) {
  error_ = 0;
  mark_refused_ = false;
  // A null or empty path fails with error_ still 0, so no system error is reported for it.
  if (path == nullptr || path[0] == 0) return false;
  if (!file_.Open(path, mode)) {
    error_ = platform::LastError();
    return false;
  }
  Reset();
  return true;
}

// out_ and its capacity are kept, so a reused writer keeps its grown buffer; the encoding returns
// to ANSI until SetEncoding.
void IniWriter::Reset() {
  write_failed_ = false;
  output_started_ = false;
  dry_ = false;
  whole_ = false;
  encoding_ = IniEncoding::kAnsi;
  reading_ = UnmarkedReading::kUndecided;
  out_size_ = out_ascii_ = 0;
}

bool IniWriter::FlushIfFull() {
  // Held output only grows; otherwise it is flushed once it holds at least kWriteChunk bytes, so a
  // chunk can exceed that by the last line put.
  if (whole_ || out_size_ < kWriteChunk) return !write_failed_;
  return FlushOut();
}

void IniWriter::SetEncoding(IniEncoding encoding) {
  encoding_ = encoding;
  const std::string mark = ByteOrderMark(encoding);
  Put(mark.data(), mark.size());
}

void IniWriter::GrowOut(std::size_t more) {
  // Capacity starts at 4096 or doubles, then doubles until the free room takes more: with 4096
  // bytes, 4000 used and 10000 more, 8192 leaves 4192, so 16384 is chosen.
  std::size_t capacity = out_capacity_ < 4096 ? 4096 : out_capacity_ * 2;
  while (capacity - out_size_ < more) capacity *= 2;
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (out_size_ > 0) std::memcpy(grown.get(), out_.get(), out_size_);
  out_ = std::move(grown);
  out_capacity_ = capacity;
}

void IniWriter::Put(const char* bytes, std::size_t count) {
  if (out_capacity_ - out_size_ < count) GrowOut(count);
  // count may be 0 (an empty line or an empty mark) while out_ is still null, so the copy is
  // skipped then.
  if (count > 0) std::memcpy(out_.get() + out_size_, bytes, count);
  out_size_ += count;
}

void IniWriter::AppendLineEnd() {
  const std::string_view end = LineEnd(encoding_);
  Put(end.data(), end.size());
}

bool IniWriter::FlushOut() {
  if (!output_started_ && out_size_ > 0) {
    output_started_ = true;
    // Text without a mark that begins with the bytes of one would read back
    // in another encoding (trimming can bring such bytes to the front), so
    // the file is not written that way.
    std::size_t mark = 0;
    if (!HasMark(encoding_) &&
        DetectEncoding(out_.get(), out_size_, &mark) != IniEncoding::kAnsi) {
      write_failed_ = true;
      mark_refused_ = true;
    }
  }
  // The reading is noted before the buffer is cleared below; this scans only the bytes after
  // out_ascii_.
  if (!HasMark(encoding_)) NoteWrittenReading();
  // Dry output and refused output are dropped without a write, but the buffer is emptied all the
  // same.
  if (out_size_ > 0 && !write_failed_ && !dry_) {
    if (!file_.Write(out_.get(), out_size_)) Failed();
  }
  out_size_ = out_ascii_ = 0;
  return !write_failed_;
}

bool IniWriter::WriteLine(const char* bytes, std::size_t count) {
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
    return FlushIfFull();
  }
  // Each LF splits the line: "a\nb" puts "a", CR LF, then "b" and the closing CR LF.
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
  return FlushIfFull();
}

bool IniWriter::WriteReadLine(const char* bytes, std::size_t count) {
  if (write_failed_) return false;
  Put(bytes, count);
  AppendLineEnd();
  return FlushIfFull();
}

bool IniWriter::WriteAsciiLine(const char* bytes, std::size_t count) {
  if (write_failed_) return false;
  // Taken before Put: out_ascii_ advances only when every byte buffered so far was already known
  // to be ASCII, so it stays a prefix.
  const bool known_ascii = out_ascii_ == out_size_;
  Put(bytes, count);
  AppendLineEnd();
  // (A line end is ASCII in every encoding without a mark.)
  if (known_ascii && !HasMark(encoding_)) out_ascii_ = out_size_;
  return FlushIfFull();
}

char* IniWriter::PlainLinesSpace(std::size_t count) {
  if (write_failed_) return nullptr;
  // The lines before are scanned now, so that the plain ones need no scan.
  if (!HasMark(encoding_)) NoteWrittenReading();
  if (out_capacity_ - out_size_ < count) {
    // Flushes to make room unless the output is held whole; when that still leaves too little
    // room, the buffer grows.
    if (!whole_ && out_size_ > 0 && !FlushOut()) return nullptr;
    if (out_capacity_ - out_size_ < count) GrowOut(count);
  }
  // The pointer is valid only until the next Put, flush or growth.
  return out_.get() + out_size_;
}

bool IniWriter::CommitPlainLines(std::size_t count) {
  if (write_failed_) return false;
  const bool known_ascii = out_ascii_ == out_size_;
  out_size_ += count;
  if (known_ascii) out_ascii_ = out_size_;
  return FlushIfFull();
}

// Every line is whole in the buffer when it is flushed, so the sequence of
// the first byte above 0x7F is never cut by the end of the buffer.
void IniWriter::NoteWrittenReading() {
  // Once decided, the reading stays; with no unscanned bytes there is nothing to look at.
  if (reading_ != UnmarkedReading::kUndecided || out_ascii_ >= out_size_) {
    return;
  }
  reading_ = ReadingOf(out_.get() + out_ascii_, out_size_ - out_ascii_);
  out_ascii_ = out_size_;
}

UnmarkedReading IniWriter::WrittenReading() {
  if (!HasMark(encoding_)) NoteWrittenReading();
  return reading_;
}

void IniWriter::OpenDry(IniEncoding encoding) {
  write_failed_ = false;
  output_started_ = false;
  dry_ = true;
  reading_ = UnmarkedReading::kUndecided;
  out_size_ = out_ascii_ = 0;
  SetEncoding(encoding);
}

bool IniWriter::WriteWhole() {
  whole_ = false;
  // FlushOut below, with dry_ set, runs the first-bytes check and notes the reading but writes
  // nothing and sets out_size_ to 0; the bytes stay in out_, so their size is kept here and they
  // are written from there.
  const std::size_t size = out_size_;
  // The checks of the first bytes, without writing.
  dry_ = true;
  FlushOut();
  dry_ = false;
  if (write_failed_) return false;
  // Space is reserved before any write, so a full disk fails while the file is unchanged; SetSize
  // then cuts off whatever the old file held beyond the new content.
  if (!file_.Reserve(size)) return Failed();
  if (!file_.Write(out_.get(), size) || !file_.SetSize(size)) return Failed();
  return true;
}

bool IniWriter::Finish(bool sync) {
  // A dry writer has no file: Finish only runs the checks over what is left in the buffer.
  if (dry_) return FlushOut();
  if (!file_.IsOpen()) return false;
  bool ok = whole_ ? WriteWhole() : FlushOut();
  if (ok && sync && !file_.Sync()) ok = Failed();
  // The close runs even after a failure; its own failure counts only when everything before it
  // succeeded.
  if (!file_.Close() && ok) ok = Failed();
  return ok;
}

bool IniWriter::FinishKeepingOpen() {
  if (!file_.IsOpen()) return false;
  bool ok = whole_ ? WriteWhole() : FlushOut();
  // Always syncs, since the open file is put in place through its handle afterwards.
  if (ok && !file_.Sync()) ok = Failed();
  return ok;
}

void IniWriter::Close() {
  // The buffered bytes are dropped, not written, before the file is let go.
  out_size_ = out_ascii_ = 0;
  file_.Release();
}

}  // namespace pellorin
