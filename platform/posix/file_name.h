// File names of the stand-in: UTF-16 paths as UTF-8 names, "\\" read as a
// separator as Windows reads it (a lone surrogate becomes U+FFFD).
#pragma once
#include <string>

#include "platform/types.h"

namespace platform {

std::string ToFileName(const Unit* path);
std::u16string FromFileName(const std::string& name);

}  // namespace platform
