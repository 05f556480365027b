// Dates of Date headers. Every date the system writes is the wall-clock
// time of UTC+8 with the fixed zone "+0800"; a date read without a zone is
// taken as +0800 too.
#pragma once

#include <cstdint>

#include "ZString.h"

// 2026-11-07 09:30:00 UTC: what a missing or unreadable time becomes, in
// the date parser, the message writer and the calendar code alike.
inline constexpr int64_t kEMFallbackTime = 1794043800;

namespace EMMime {

// "Sat, 07 Nov 2026 17:30:00 +0800"; 0 or less means now.
ZString FormatRfc5322Date(int64_t unixSeconds);

// Reads "[Day,] DD Mon YYYY HH:MM[:SS] [zone]". Two-digit years are 20xx.
// The zone names of RFC 5322 have their offsets (UT, GMT, Z and UTC 0, EST
// -5, EDT -4, CST -6, CDT -5, MST -7, MDT -6, PST -8, PDT -7 hours), any
// other name is +0000, and a date without a zone is +0800. A date before
// 1970 or without a known month or a day of 1-31 gives kEMFallbackTime.
int64_t ParseRfc5322Date(const char* text);

} // namespace EMMime
