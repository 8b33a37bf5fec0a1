#include "ini/format/failure.h"

#include <string>

#include "platform/system_errors.h"

namespace pellorin {
namespace {

// The errors a user meets with INI files, in the words of the line; any
// other keeps the step's own words.
const char* Known(std::uint32_t error) {
  using namespace platform;  // the error numbers
  switch (error) {
    case kErrorFileNotFound:
      return "not found";
    case kErrorPathNotFound:
      return "the folder does not exist";
    case kErrorAccessDenied:
      return "access denied";
    case kErrorWriteProtect:
      return "the disk is write-protected";
    case kErrorSharingViolation:
      return "in use by another program";
    case kErrorLockViolation:
      return "locked by another program";
    case kErrorHandleDiskFull:
    case kErrorDiskFull:
      return "the disk is full";
    case kErrorInvalidName:
      return kNotAFileName;
    case kErrorFilenameExcedRange:
      return "the name is too long";
    case kErrorDirectory:
      return "is a folder";
    case kErrorBadDevice:
      return "is a device";
    default:
      return nullptr;
  }
}

}  // namespace

void Failure::System(const char* what, std::uint32_t error, Words words) {
  if (!Take()) return;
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
    // A NUL unit shows as the symbol for it: a window would end the line
    // there.
    const std::int32_t start = line.Length();
    line.Append(file);
    for (std::int32_t i = start; i < line.Length(); ++i) {
      if (line.GetAt(i) == 0) line.SetAt(i, u'\u2400');
    }
    line.Append(": ");
  }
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
  // A folder or a device is what the file services found, not an error of
  // the system's: no number.
  if (form_ == Form::kSystem && error_ != 0 &&
      error_ != platform::kErrorDirectory &&
      error_ != platform::kErrorBadDevice) {
    line.Append((" (error " + std::to_string(error_) + ")").c_str());
  }
  return line;
}

}  // namespace pellorin
