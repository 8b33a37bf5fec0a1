// Why a command failed. A command that ends with a non-zero code writes one
// line to the trace window saying so: the command, the file and the reason,
// with the system's error number where the system gave one, e.g.
//   setVal: C:\data\app.ini: in use by another program (error 32)
//   setVal: C:\data\app.ini: refused: the file holds a NUL byte at offset 1234
// Only the paths that give up note anything: a command that succeeds looks
// nothing up and sends nothing.
#pragma once
#include <cstdint>

#include "foundation/plugin_string.h"
#include "platform/types.h"

namespace pellorin {

// What a name that the system refuses, or that holds a NUL unit, is.
constexpr char kNotAFileName[] = "is not a valid file name";

class Failure {
 public:
  // A step failed with the system's error number error; what says which
  // step ("cannot be read"). A well-known error speaks for itself instead
  // ("in use by another program" for a sharing violation), unless words
  // is kOwnWords.
  enum Words { kKnownWords, kOwnWords };
  void System(const char* what, std::uint32_t error, Words words = kKnownWords);
  // The command refused, with no error of the system: "refused: " + what.
  void Refused(const char* what);
  // The same, for bytes of the file at offset.
  void RefusedAt(const char* what, std::uint64_t offset);
  // What the system could not do, without an error number.
  void Plain(const char* what);

  // The line for command on file; a code that nothing explains says its
  // number.
  PluginString Line(const Unit* command, const PluginString& file,
                    std::int32_t code) const;

 private:
  enum class Form { kSystem, kRefused, kRefusedAt, kPlain };
  // The first note wins: what fails after it are its consequences.
  bool Take() const { return what_ == nullptr; }

  const char* what_ = nullptr;  // static text
  Form form_ = Form::kPlain;
  std::uint32_t error_ = 0;
  std::uint64_t offset_ = 0;
};

}  // namespace pellorin
