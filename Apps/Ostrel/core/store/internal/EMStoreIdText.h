// Exact comparison of a stored id or name with a literal (bytes and
// length), as every lookup of the store compares.
#pragma once

#include <cstdint>
#include <cstring>

#include "ZString.h"

inline bool EMIsText(const ZString& s, const char* literal) {
    size_t n = strlen(literal);
    return size_t(s.Length()) == n && memcmp(s.CStr(), literal, n) == 0;
}
