// The current UTC time in the 14-digit form ("YYYYMMDDHHMMSS") that the
// certificate validity, chain and OCSP checks take.
#pragma once

#include <cstdint>

// From 100 ns units since 1601-01-01; times before 1970 count as
// 1970-01-01 00:00:00, times after 9999 as 9999-12-31 23:59:59. Writes 14
// digits and a NUL.
void ZTlsNow14FromFileTime(uint64_t fileTime, char out[15]);
// The same for now.
void ZTlsNow14(char out[15]);
