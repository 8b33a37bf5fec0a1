// How a trace message reads on the console.
#pragma once
#include <string>

namespace host {

// "trace: TEXT", with " (colour C)" when the message names a colour; a text
// that is not a trace message is shown as it came.
std::string TraceLine(const std::u16string& message);

}  // namespace host
