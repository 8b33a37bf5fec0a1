// setVal: sets a key in every section of the given name, adding the key,
// the section or the file where needed. The file is rewritten whole, safely
// (see SafeRewrite). It writes only lines that getVal reads back as the
// same section, key and value: anything else is refused, and the file is
// left alone.
#include "ini/commands/set_val.h"

#include <initializer_list>
#include <string>

#include "execution/delivery_gate.h"
#include "ini/commands/commands.h"
#include "ini/format/file_source.h"
#include "ini/format/ini_reader.h"
#include "ini/rewrite/safe_rewrite.h"

namespace pellorin {
namespace {

std::string Encoded(UnitSpan text, IniEncoding encoding) {
  std::string bytes;
  EncodeText(text, encoding, &bytes);
  return bytes;
}

bool Holds(const PluginString& text, Unit u) {
  return FindUnit(SpanOf(text), u) >= 0;
}

bool IsAscii(const PluginString& text) {
  for (int i = 0; i < text.Length(); ++i) {
    if (text.Text()[i] >= 0x80) return false;
  }
  return true;
}

// Null when the line rules give section, key and value back from the
// header line and the key line (both trimmed); otherwise why not. A line
// break would split a line, and a Ctrl-Z ends the input where it stands;
// a NUL has no place in a line; "]" would end the section name early, "="
// the key; a key line that begins with "[" is a section start, which ends
// the section.
const char* WhyLinesDoNotReadBack(const PluginString& section,
                                  const PluginString& key,
                                  const PluginString& value) {
  struct Named {
    const PluginString* text;
    const char* line_break;
    const char* ctrl_z;
    const char* nul;
  };
  const Named texts[] = {
      {&section, "the section name holds a line break",
       "the section name holds a Ctrl-Z", "the section name holds a NUL"},
      {&key, "the key holds a line break", "the key holds a Ctrl-Z",
       "the key holds a NUL"},
      {&value, "the value holds a line break", "the value holds a Ctrl-Z",
       "the value holds a NUL"},
  };
  for (const Named& t : texts) {
    if (Holds(*t.text, u'\r') || Holds(*t.text, u'\n')) return t.line_break;
    if (Holds(*t.text, 0x1A)) return t.ctrl_z;
    if (HoldsNul(*t.text)) return t.nul;
  }
  if (Holds(section, u']')) return "the section name holds \"]\"";
  if (Holds(key, u'=')) return "the key holds \"=\"";
  if (!key.IsEmpty() && key.Text()[0] == u'[') {
    return "the key begins with \"[\"";
  }
  return nullptr;
}

// True when the code page keeps both lines of a new or rewritten file
// without a mark.
bool CodePageKeepsBoth(const PluginString& key_text,
                       const PluginString& header_text) {
  return CodePageKeeps(SpanOf(key_text)) && CodePageKeeps(SpanOf(header_text));
}

// The encoding of the rewritten file. A marked file keeps its own. A file
// without a mark keeps its bytes and its reading: new text beyond ASCII
// goes in as UTF-8 into a UTF-8 file and in the code page into any other,
// unless the code page cannot keep it; then the whole file becomes
// UTF-16LE with a mark, the format the system's own INI functions read.
IniEncoding RewriteEncoding(IniReader& in, const PluginString& key_text,
                            const PluginString& header_text) {
  if (HasMark(in.Encoding()) || (IsAscii(key_text) && IsAscii(header_text))) {
    return in.Encoding();
  }
  // The file's reading must be known before the first line is written,
  // and its first byte above 0x7F may come much later: this is the one
  // case in which the reader reads ahead up to that byte.
  const IniEncoding encoding = in.SettleEncoding();
  if (encoding == IniEncoding::kUtf8Unmarked) return encoding;
  return CodePageKeepsBoth(key_text, header_text) ? IniEncoding::kAnsi
                                                  : IniEncoding::kUtf16Le;
}

}  // namespace

SetValWalk::SetValWalk(const SetValTexts& texts, IniEncoding encoding)
    : section_(texts.section),
      key_(texts.key),
      key_line_(Encoded(texts.key_text, encoding)),
      header_line_(Encoded(texts.header_text, encoding)) {}

void SetValWalk::Line(const ClassifiedLine& line, LineSink& out) {
  switch (search_.Take(line.flags)) {
    case KeySearch::Step::kKeyLine:
      out.NewLine(key_line_);  // in the line's place
      return;
    case KeySearch::Step::kSectionEnd:
      out.NewLine(key_line_);  // the key ends the section of the name
      break;
    case KeySearch::Step::kOther:
      break;
  }
  if ((line.flags & kLineEmpty) != 0) {
    out.Empty();
  } else {
    out.Line(line.bytes, line.count);
  }
}

void SetValWalk::Finish(LineSink& out) {
  if (!search_.SawSection()) out.NewLine(header_line_);
  if (search_.KeyMissing()) out.NewLine(key_line_);
}

namespace {

// The file's part of setVal, once the texts are known to be storable.
std::int32_t SetValInFile(SafeRewrite& rewrite, const SetValTexts& texts,
                          const PluginString& key_text,
                          const PluginString& header_text) {
  FileSource file(CommandWorkStopping);
  if (!file.OpenForRewrite(rewrite.Target())) {
    // Only a file that does not exist is created: one that exists but
    // cannot be read would otherwise be emptied.
    if (rewrite.Facts().exists) {
      file.ExplainOpenFailure(&rewrite.Why());
      return kCantOpenForWriting;
    }
    // A new file is ANSI unless the code page cannot keep its text; then
    // it is UTF-16LE with a mark, which the system's INI functions read.
    const IniEncoding encoding = CodePageKeepsBoth(key_text, header_text)
                                     ? IniEncoding::kAnsi
                                     : IniEncoding::kUtf16Le;
    if (!rewrite.Begin(true, encoding)) return kCantOpenForWriting;
    LineSink out(rewrite.Out());
    SetValWalk(texts, encoding).Finish(out);  // the walk of a file of no lines
    return rewrite.Commit() ? 0 : kCantOpenForWriting;
  }

  IniReader in;
  in.WatchLoneCr();
  in.Begin(file);
  const IniEncoding encoding = RewriteEncoding(in, key_text, header_text);
  // UTF-8 has no form for a surrogate outside a pair.
  if ((encoding == IniEncoding::kUtf8 ||
       encoding == IniEncoding::kUtf8Unmarked) &&
      !(Utf8CanHold(SpanOf(key_text)) && Utf8CanHold(SpanOf(header_text)))) {
    rewrite.Why().Refused(
        "the text holds a lone surrogate, which a UTF-8 "
        "file cannot hold");
    return kCannotBeStored;
  }
  return Rewrite(in, rewrite, encoding, SetValWalk(texts, encoding));
}

}  // namespace

std::int32_t SetVal(PluginInstance*, CallContext& context) {
  PluginString path = IniParam(context, u"path");
  PluginString section = IniName(context, u"section");
  PluginString key = IniName(context, u"key");
  PluginString value = IniParam(context, u"value");
  Failure why;
  if (path.IsEmpty()) {
    why.Refused("no file named");
    return Explained(u"setVal", path, kCantOpenForWriting, why);
  }
  if (NamesNoFile(path, &why)) {
    return Explained(u"setVal", path, kCantOpenForWriting, why);
  }
  if (const char* reason = WhyLinesDoNotReadBack(section, key, value)) {
    why.Refused(reason);
    return Explained(u"setVal", path, kCannotBeStored, why);
  }

  // The value goes in exactly as passed.
  const PluginString key_text = key + u"=" + value;
  const PluginString header_text = u"[" + section + u"]";
  const SetValTexts texts{SpanOf(section), SpanOf(key), SpanOf(key_text),
                          SpanOf(header_text)};
  SafeRewrite rewrite(path.Text());
  const std::int32_t code = SetValInFile(rewrite, texts, key_text, header_text);
  return Explained(u"setVal", path, code, rewrite.Why());
}

}  // namespace pellorin
