// Marks the stand-in's own test and host API visible outside the shared
// system library.
#pragma once

#define PELLORIN_SYSTEM_API __attribute__((visibility("default")))
