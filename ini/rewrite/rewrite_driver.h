// The two drivers of a rewrite, and the walks they run. A walk holds one
// command's decisions, line by line, each depending only on the lines
// before it; either driver runs any walk. The holding driver reads every
// line first and writes only once the whole file is known to be faithful:
// the form for a rewrite in place, which cannot take back a byte it has
// written. The streaming driver writes each line as soon as it is read,
// into the temporary file that SafeRewrite::BeginReplacing opened, in
// constant memory. For every input both write the same bytes and return the
// same code.
//
// A walk is a plain copyable class with these members (the drivers are
// templates, so nothing is virtual):
//   UnitSpan Section() const;      the section that lines are classified
//   const UnitSpan* Key() const;   against, and the key (null: none)
//   bool WantsKey() const;         a line's key match would matter now
//   bool KeepsPlainLines() const;  a line that is not empty, starts no
//                                  section and is not the key's line is
//                                  written as it stands now (else it goes)
//   bool KeepsOtherSectionStarts() const;
//                                  a section start that is no header of
//                                  the section changes nothing in the walk
//                                  now and is written as it stands
//   void Line(const ClassifiedLine& line, LineSink& out);
//   void Finish(LineSink& out);    after the last line
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ini/format/ini_reader.h"
#include "ini/format/line_classifier.h"
#include "ini/rewrite/command_codes.h"
#include "ini/rewrite/ini_writer.h"
#include "ini/rewrite/line_store.h"
#include "ini/rewrite/safe_rewrite.h"

namespace pellorin {

// Where a walk writes. Empty lines wait, only counted, until another line
// is written after them: those still waiting after the file's last line
// (its trailing empty lines, and those before sections deleted at its end)
// are never written.
class LineSink {
 public:
  explicit LineSink(IniWriter& out) : out_(out) {}

  // An empty line of the file that stays.
  void Empty() { ++held_empty_; }
  // A line as read, which holds no LF.
  void Line(const char* bytes, std::size_t count) {
    WriteHeldEmpty();
    ok_ = out_.WriteReadLine(bytes, count);
  }
  // A line as IniReader::TakeTrimmedLine gave it: ASCII.
  void AsciiLine(const char* bytes, std::size_t count) {
    WriteHeldEmpty();
    ok_ = out_.WriteAsciiLine(bytes, count);
  }
  // A line of the command's own, in the output's encoding.
  void NewLine(const std::string& bytes) {
    WriteHeldEmpty();
    ok_ = out_.WriteLine(bytes.data(), bytes.size());
  }
  // Lines that IniReader::TakeTrimmedLines copies straight into the
  // output (see IniWriter::PlainLinesSpace), taken by take(space, &written)
  // into a space of count bytes: the bytes taken. The empty lines waiting
  // go before them when any is taken.
  template <class Take>
  std::size_t TrimmedLines(std::size_t count, const Take& take) {
    if (!ok_) return 0;
    const std::string_view end = LineEnd(out_.Encoding());
    const std::size_t held = held_empty_ * end.size();
    char* const space = out_.PlainLinesSpace(held + count);
    if (space == nullptr) {
      ok_ = false;
      return 0;
    }
    std::size_t written = 0;
    const std::size_t taken = take(space + held, &written);
    if (taken == 0) return 0;
    for (std::size_t i = 0; i < held; i += end.size()) {
      std::memcpy(space + i, end.data(), end.size());
    }
    held_empty_ = 0;
    ok_ = out_.CommitPlainLines(held + written);
    return taken;
  }
  // After the file's last line: the empty lines still waiting go.
  void EndOfLines() { held_empty_ = 0; }
  // False once a write has failed (every later one fails too).
  bool Ok() const { return ok_; }

 private:
  void WriteHeldEmpty() {
    for (; held_empty_ > 0 && ok_; --held_empty_) {
      ok_ = out_.WriteReadLine("", 0);
    }
  }

  IniWriter& out_;
  std::size_t held_empty_ = 0;
  bool ok_ = true;
};

// True when the rewritten text (out, all written) reads in the same
// encoding as the text read (in, all read): a file without a mark whose
// first byte above 0x7F decided its reading is not decided otherwise once
// a line is gone or replaced, which would change how every other line
// reads. A file of ASCII may become code-page text.
bool KeepsReading(const IniReader& in, IniWriter& out);

// For a rewrite in place, which cannot take back a byte it has written:
// runs write (which writes every line of the new text to the writer it is
// given) on a dry writer first, and tells whether the new text would keep
// the reading of in.
template <class Write>
bool WouldKeepReading(const IniReader& in, IniEncoding encoding, Write write) {
  if (HasMark(in.Encoding()) || HasMark(encoding)) return true;
  IniWriter dry;
  dry.OpenDry(encoding);
  write(dry);
  return KeepsReading(in, dry);
}

// Why a rewrite that would change the reading of a file without a mark is
// refused.
constexpr char kChangesReading[] =
    "the change would make the file's other lines read in another encoding";

// True when a file without a mark is rewritten whole in a marked encoding
// (UTF-16LE): every line is then converted.
inline bool Converts(const IniReader& in, IniEncoding encoding) {
  return HasMark(encoding) && !HasMark(in.Encoding());
}

// Both drivers: in is open with nothing read yet, and encoding is the
// output's (the file's own, or UTF-16LE for a file without a mark whose new
// text its code page cannot keep). Each returns 0 or kCantOpenForWriting;
// the file stays as it was when it cannot be given back faithfully, or
// when the new text of a file without a mark would read in another
// encoding (see KeepsReading).

// Reads every line, closes in, and only then opens the output with
// rewrite.Begin and writes the new content.
template <class Walk>
std::int32_t RewriteHolding(IniReader& in, SafeRewrite& rewrite,
                            IniEncoding encoding, const Walk& walk) {
  LineStore lines;
  const bool complete =
      lines.Load(in, walk.Section(), walk.Key(), Converts(in, encoding));
  in.Close();
  if (!complete) {  // the file stays as it is
    in.ExplainUnfaithful(&rewrite.Why());
    return kCantOpenForWriting;
  }

  auto write_all = [&](IniWriter& writer) {
    Walk run = walk;  // each run starts afresh
    LineSink out(writer);
    for (std::size_t i = 0; i < lines.Count(); ++i)
      run.Line(lines.Line(i), out);
    out.EndOfLines();
    run.Finish(out);
  };
  if (!WouldKeepReading(in, encoding, write_all)) {
    rewrite.Why().Refused(kChangesReading);
    return kCantOpenForWriting;
  }
  if (!rewrite.Begin(false, encoding)) return kCantOpenForWriting;
  write_all(rewrite.Out());
  return rewrite.Commit() ? 0 : kCantOpenForWriting;
}

// Writes into the output that rewrite.BeginReplacing opened (in encoding).
// A file that turns out not to be faithful part-way, or whose new text
// would read in another encoding, is never committed, so the temporary
// file goes and the original stays.
template <class Walk>
std::int32_t RewriteStreaming(IniReader& in, SafeRewrite& rewrite,
                              IniEncoding encoding, Walk walk) {
  const bool converts = Converts(in, encoding);
  const UnitSpan section = walk.Section();
  LineClassifier classifier(section, walk.Key());
  if (converts) classifier.ConvertToUtf16();
  LineSink out(rewrite.Out());
  do {
    // Plain lines change nothing in the walk while it does not look for
    // the key: they are copied (or dropped) as they stand, many at a time.
    const char* plain;
    std::size_t plain_count;
    if (!walk.WantsKey() && !converts) {
      const UnitSpan* const other_than =
          walk.KeepsOtherSectionStarts() ? &section : nullptr;
      // Kept lines are copied into the output with their leading blanks
      // left out, in the same pass that judges them (PlainRun's lines are
      // among them); dropped ones are only judged.
      if (walk.KeepsPlainLines()) {
        if (out.TrimmedLines(
                in.TrimmedLinesRoom(), [&](char* space, std::size_t* written) {
                  return in.TakeTrimmedLines(space, written, other_than);
                }) > 0) {
          continue;
        }
      } else if (other_than == nullptr && in.TakePlainLines(&plain) > 0) {
        continue;
      }
      // A line that only needs its blanks trimmed changes nothing in the
      // walk either: written trimmed (or dropped) at once.
      if (in.TakeTrimmedLine(&plain, &plain_count)) {
        if (walk.KeepsPlainLines()) out.AsciiLine(plain, plain_count);
        continue;
      }
    }
    IniLine line = in.ReadLine();
    walk.Line(classifier.Classify(in, line, walk.WantsKey()), out);
    // A failed write or an unfaithful input ends the work: nothing will be
    // committed.
  } while (!in.AtEnd() && out.Ok() && in.Faithful());
  const bool faithful = in.Faithful();
  in.Close();
  if (!faithful) {  // the file stays as it is
    in.ExplainUnfaithful(&rewrite.Why());
    return kCantOpenForWriting;
  }
  out.EndOfLines();
  walk.Finish(out);
  // (After a failed write the commit fails and says why.)
  if (out.Ok() && !KeepsReading(in, rewrite.Out())) {
    rewrite.Why().Refused(kChangesReading);
    return kCantOpenForWriting;
  }
  return rewrite.Commit() ? 0 : kCantOpenForWriting;
}

// Rewrites the file that in has open (nothing read yet) through walk, in
// encoding: streaming where a temporary file can take the new content,
// holding where the file can only be rewritten in place.
template <class Walk>
std::int32_t Rewrite(IniReader& in, SafeRewrite& rewrite, IniEncoding encoding,
                     const Walk& walk) {
  switch (rewrite.BeginReplacing(encoding)) {
    case SafeRewrite::Start::kReplacing:
      return RewriteStreaming(in, rewrite, encoding, walk);
    case SafeRewrite::Start::kInPlace:
      return RewriteHolding(in, rewrite, encoding, walk);
    case SafeRewrite::Start::kRefused:
      break;
  }
  return kCantOpenForWriting;
}

}  // namespace pellorin
