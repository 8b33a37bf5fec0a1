// Conversions between UTF-16 and the ANSI code page (CP_ACP, no flags, the
// system's default character for what the code page cannot hold). On posix
// the code page is Windows-1252, as under Wine in the default locale.
#pragma once

#include "platform/types.h"

namespace platform {

// MultiByteToWideChar(CP_ACP, 0, ...). n < 0: up to and including the NUL
// byte. out_cap == 0: returns the number of units needed. Returns the number
// of units written, 0 on failure or for n == 0.
int AnsiToWide(const char* bytes, int n, Unit* out, int out_cap);

// WideCharToMultiByte(CP_ACP, 0, ..., NULL, NULL). n < 0: up to and including
// the NUL unit. out_cap == 0: returns the number of bytes needed.
int WideToAnsi(const Unit* text, int n, char* out, int out_cap);

// True when text[0..n) converts to the code page and back unchanged: no
// default character and no best-fit look-alike is needed.
bool AnsiCanHold(const Unit* text, int n);

// lstrlenA: bytes before the NUL; 0 for null.
int AnsiLength(const char* s);

}  // namespace platform
