/*
 * Turns a count of 100 ns ticks into the 14-digit string. A connection uses its own
 * m_clockFileTime when that is nonzero, and the current time otherwise.
 */
#include "ZTlsNow.h"
#include "ZTlsConnection.h"

#include "ZTime.h"

#include <cstdio>

namespace {

constexpr uint64_t kFileTime1970 = 116444736000000000ull;
constexpr uint64_t kLastSecond = 253402300799ull; // 9999-12-31 23:59:59

} // namespace

void ZTlsNow14FromFileTime(uint64_t fileTime, char out[15]) {
    // Comparing first keeps the unsigned subtraction from wrapping for times before 1970.
    uint64_t seconds = fileTime > kFileTime1970 ? (fileTime - kFileTime1970) / 10000000 : 0;
    ZCivilTime t;
    ZTime::CivilFromUnix(seconds < kLastSecond ? seconds : kLastSecond, &t);
    snprintf(out, 15, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
             t.second);
}

void ZTlsNow14(char out[15]) {
    ZTlsNow14FromFileTime(ZTime::FileTimeNow(), out);
}

void ZTlsConnection::Now14(char out[15]) const {
    if (m_clockFileTime != 0)
        ZTlsNow14FromFileTime(m_clockFileTime, out);
    else
        ZTlsNow14(out);
}
