/*
 * Records why an INI command failed and turns that into one trace line. System, Refused, RefusedAt
 * and Plain each return without change when Take() refuses; otherwise they store the words and a
 * form. Line later reads that form to choose the prefix and suffix. Explained builds the line only
 * for a nonzero code and passes it to TraceText.
 */
#include "ini/failure.h"

#include <string>

#include "execution/host_messaging.h"

namespace pellorin {
namespace {

// The errors a user meets with INI files, in the words of the line; any
// other keeps the step's own words.
const char* Known(std::uint32_t error) {
  switch (error) {
    case 2:  // ERROR_FILE_NOT_FOUND
      return "not found";
    case 3:  // ERROR_PATH_NOT_FOUND
      return "the folder does not exist";
    case 5:  // ERROR_ACCESS_DENIED
      return "access denied";
    case 19:  // ERROR_WRITE_PROTECT
      return "the disk is write-protected";
    case 32:  // ERROR_SHARING_VIOLATION
      return "in use by another program";
    case 33:  // ERROR_LOCK_VIOLATION
      return "locked by another program";
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 112:  // ERROR_DISK_FULL
      return "the disk is full";
    case 123:  // ERROR_INVALID_NAME
      return "the name is not valid";
    case 206:  // ERROR_FILENAME_EXCED_RANGE
      return "the name is too long";
    default:
      return nullptr;
  }
}

}  // namespace

void Failure::System(const char* what, std::uint32_t error, Words words) {
  if (!Take()) return;
  // With kKnownWords, error 5 replaces what with "access denied"; an unlisted error, or other
  // words, keeps what. The number is stored either way for the suffix.
  const char* known = words == kKnownWords ? Known(error) : nullptr;
  what_ = known != nullptr ? known : what;
  form_ = Form::kSystem;
  error_ = error;
}

void Failure::Refused(const char* what) {
  if (!Take()) return;
  what_ = what;
  form_ = Form::kRefused;
}

void Failure::RefusedAt(const char* what, std::uint64_t offset) {
  if (!Take()) return;
  what_ = what;
  form_ = Form::kRefusedAt;
  offset_ = offset;
}

void Failure::Plain(const char* what) {
  if (!Take()) return;
  what_ = what;
  form_ = Form::kPlain;
}

PluginString Failure::Line(const Unit* command, const PluginString& file,
                           std::int32_t code) const {
  PluginString line(command);
  line.Append(": ");
  if (!file.IsEmpty()) {
    line.Append(file);
    line.Append(": ");
  }
  // With nothing recorded, only the code remains, e.g. "cmd: f.ini: failed with code 3".
  if (what_ == nullptr) {
    line.Append(("failed with code " + std::to_string(code)).c_str());
    return line;
  }
  if (form_ == Form::kRefused || form_ == Form::kRefusedAt) {
    line.Append("refused: ");
  }
  line.Append(what_);
  if (form_ == Form::kRefusedAt) {
    line.Append((" at offset " + std::to_string(offset_)).c_str());
  }
  // Error 0 adds no suffix; error 32 adds " (error 32)".
  if (form_ == Form::kSystem && error_ != 0) {
    line.Append((" (error " + std::to_string(error_) + ")").c_str());
  }
  return line;
}

std::int32_t Explained(const Unit* command, const PluginString& file,
                       std::int32_t code, const Failure& why) {
  // The code comes back unchanged, so a caller can return Explained(...) directly; code 0 traces
  // nothing.
  if (code != 0) TraceText(why.Line(command, file, code), PluginString());
  return code;
}

}  // namespace pellorin
