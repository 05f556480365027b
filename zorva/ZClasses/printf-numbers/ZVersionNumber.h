// Version texts as the update check compares them.
#pragma once

#include <cstdint>

// "1.2.3" -> 10203 (major * 10000 + minor * 100 + patch); one leading 'v' or
// 'V' is skipped, a missing part counts 0, and reading stops at the first
// byte that does not fit. Null or empty -> 0.
int64_t ZParseVersionNumber(const char* text);
