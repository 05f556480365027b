// The Content-Range check of a resumed download: the value (blanks around
// it ignored) must read "bytes <offset>-<digit>.../<total>" with the prefix
// compared ignoring case, and <total> either "*" (total -1) or decimal
// digits. False for anything else.
#pragma once

#include <cstdint>

bool ZUpdateParseContentRange(const char* value, int64_t offset, int64_t* total);
