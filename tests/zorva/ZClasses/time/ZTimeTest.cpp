/*
 * Checks calendar conversion, clocks and weekday arithmetic, mostly against Python. The larger
 * tests write their inputs as lines for a Python script; two of them collect the tested code's
 * answers in the same order and format and compare the texts whole, while the day round trip
 * parses Python's answers line by line. Fixed cases cover the edges, such as a year too large for
 * its field. The log clock test changes TZ for the whole process and has to restore it before it
 * ends.
 */
#include "ZTime.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The layout must match Python's print of six values, spaces and newline included, because the
// outputs are compared as one string.
std::string Civil(uint64_t t) {
    ZCivilTime c{};
    ZTime::CivilFromUnix(t, &c);
    char buf[64];
    snprintf(buf, sizeof buf, "%d %d %d %d %d %d\n", c.year, c.month, c.day, c.hour, c.minute,
             c.second);
    return buf;
}

// Python's datetime is the reference over its whole range (years 1970-9999):
// month ends, leap days, 2100 and 2400, and random instants.
TEST(ZTime, CivilFromUnixAgreesWithPython) {
    std::vector<uint64_t> instants = {0,          59,          60,          86399,
                                      86400,      951782400,   951868799,   4102444799,
                                      4102444800, 13574563200, 253402300799};
    for (int y = 1970; y <= 2500; y += 1) {
        // Around each year's Feb 28 - Mar 1 and new year.
        uint64_t jan1 = uint64_t(y - 1970) * 31556952; // rough; sweeps nearby days
        // Adds 0, 29 and 58 days to the rough new year, so the last instant lands near the end of
        // February.
        for (uint64_t d = 0; d < 3; ++d)
            instants.push_back(jan1 + d * 86400 * 29);
    }
    // The fixed seed gives the same instants on every run, so a failure can be repeated. The
    // modulus below is one more than the last second of year 9999, where Python's datetime ends.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 3000; ++i)
        instants.push_back(rng() % 253402300800ull);

    std::ostringstream in, mine;
    for (uint64_t t : instants) {
        in << t << "\n";
        mine << Civil(t);
    }
    int rc = -1;
    std::string ref = ztest::RunPython("import sys,datetime\n"
                                       "e=datetime.datetime(1970,1,1)\n"
                                       "for l in sys.stdin:\n"
                                       " d=e+datetime.timedelta(seconds=int(l))\n"
                                       " print(d.year,d.month,d.day,d.hour,d.minute,d.second)\n",
                                       in.str(), &rc);
    ASSERT_EQ(0, rc);
    EXPECT_EQ(ref, mine.str());
}

TEST(ZTime, CivilFromUnixEdges) {
    EXPECT_EQ("1970 1 1 0 0 0\n", Civil(0));
    EXPECT_EQ("2000 2 29 0 0 0\n", Civil(951782400));
    EXPECT_EQ("2100 1 1 0 0 0\n", Civil(4102444800));
    EXPECT_EQ("2099 12 31 23 59 59\n", Civil(4102444799));
    // The year saturates instead of wrapping.
    ZCivilTime c{};
    ZTime::CivilFromUnix(UINT64_MAX, &c);
    EXPECT_EQ(INT32_MAX, c.year);
    EXPECT_GE(c.month, 1);
    EXPECT_LE(c.month, 12);
    // A null result pointer must be tolerated; the check is that the call returns.
    ZTime::CivilFromUnix(0, nullptr);
}

TEST(ZTime, FormatLogClockMatchesLocalTime) {
    // The text has 12 characters and needs a terminator, so 12 bytes are one too few and nothing
    // is reported as written.
    char small[12];
    EXPECT_EQ(0, ZTime::FormatLogClock(small, 12));
    EXPECT_EQ(0, ZTime::FormatLogClock(nullptr, 64));

    const char* oldTz = getenv("TZ");
    // Copied because the setenv below may invalidate the pointer from getenv. Later the pointer
    // itself only tells whether TZ was set at all.
    std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "CST-8", 1); // UTC+8 without needing tzdata
    tzset();
    for (int round = 0; round < 3; ++round) {
        // The second may change during the call, so the clock is read on both sides and the text
        // of either reading is accepted.
        int64_t before = ZTime::NowUnix();
        char buf[13];
        ASSERT_EQ(12, ZTime::FormatLogClock(buf, 13));
        int64_t after = ZTime::NowUnix();
        std::string got(buf);
        ASSERT_EQ(12u, got.size());
        std::string ok[2];
        for (int k = 0; k < 2; ++k) {
            // Shifting by the zone's 8 hours lets plain division give local time: 59400 (16:30
            // UTC) becomes 88200, hour 24 wraps to 0, and the text is "00:30:00.".
            int64_t t = (k ? after : before) + 8 * 3600;
            char e[16];
            snprintf(e, sizeof e, "%02d:%02d:%02d.", int(t / 3600 % 24), int(t / 60 % 60),
                     int(t % 60));
            ok[k] = e;
        }
        EXPECT_TRUE(got.substr(0, 9) == ok[0] || got.substr(0, 9) == ok[1]) << got;
        // The fraction cannot be predicted from whole seconds, so only its being digits is
        // checked.
        for (int i = 9; i < 12; ++i)
            EXPECT_TRUE(isdigit(got[i])) << got;
    }
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library read TZ again; otherwise later tests in this process could still run in
    // the zone set above.
    tzset();
}

TEST(ZTime, ClocksAgree) {
    int64_t a = ZTime::NowMs();
    int64_t b = ZTime::NowMs();
    EXPECT_LE(a, b);
    int64_t u = ZTime::NowUnix();
    // Ten million file time units make a second, and the subtraction moves the count to the Unix
    // epoch.
    int64_t ft = int64_t(ZTime::FileTimeNow() / 10000000u) - 11644473600LL;
    EXPECT_LE(u, ft);
    // Allows for one tick of the second between the two readings.
    EXPECT_LE(ft, u + 1);
}

} // namespace

namespace {

// Signed day counts from year 1 to 9999 (python's range), against its
// proleptic calendar.
TEST(ZTimeDays, RoundTripAgainstPython) {
    std::string days;
    // The first value lies before year 1 and is answered with "skip". The steps of 9973 days then
    // give 366 dates that Python can check.
    for (int64_t d = -719468 - 400; d < 2932897; d += 9973)
        days += std::to_string(d) + "\n";
    int code = 0;
    std::string out = ztest::RunPython("import sys, datetime\n"
                                       "base = datetime.date(1970, 1, 1).toordinal()\n"
                                       "for line in sys.stdin.read().split():\n"
                                       "    o = base + int(line)\n"
                                       "    if o < 1: print(line, 'skip'); continue\n"
                                       "    d = datetime.date.fromordinal(o)\n"
                                       "    print(line, d.year, d.month, d.day)\n",
                                       days, &code);
    ASSERT_EQ(code, 0);
    std::istringstream in(out);
    int64_t d;
    // Read as text because this column holds either a year or "skip"; a skipped line has no
    // further fields, so the loop can go straight on.
    std::string y;
    int checked = 0;
    while (in >> d >> y) {
        if (y == "skip") continue;
        int32_t m = 0, day = 0;
        in >> m >> day;
        int64_t year = 0;
        int32_t month = 0, dd = 0;
        ZTime::CivilFromDays(d, &year, &month, &dd);
        ASSERT_EQ(std::to_string(year), y) << d;
        ASSERT_EQ(month, m) << d;
        ASSERT_EQ(dd, day) << d;
        ASSERT_EQ(ZTime::DaysFromCivil(year, month, dd), d);
        checked++;
    }
    // Reading stops quietly at short or malformed output, so the count proves that the comparisons
    // really took place.
    EXPECT_GT(checked, 300);
}

// The weekdays zone rules name ("the last Sunday of March", "the second
// Sunday of March"), the weekday and month lengths, against Python's
// calendar module for 1600-2400 and the years around 0.
TEST(ZTimeDays, WeekdaysOfMonthsAgainstPython) {
    std::string in, mine;
    for (int64_t year :
         {int64_t(0), int64_t(1), int64_t(4), int64_t(1600), int64_t(1900), int64_t(1970),
          int64_t(2000), int64_t(2027), int64_t(2100), int64_t(2400), int64_t(9999)})
        for (int32_t month = 1; month <= 12; month++)
            for (int32_t weekday = 0; weekday < 7; weekday++) {
                in += std::to_string(year) + " " + std::to_string(month) + " " +
                      std::to_string(weekday) + "\n";
                mine +=
                    std::to_string(ZTime::DaysInMonth(year, month)) + " " +
                    std::to_string(ZTime::WeekdayFromDays(ZTime::DaysFromCivil(year, month, 1)));
                for (int32_t n : {1, 2, 3, 4, 5, -1, -2, -5}) {
                    int64_t days = 0;
                    bool found = ZTime::NthWeekdayOfMonth(year, month, weekday, n, &days);
                    int64_t y = 0;
                    int32_t m = 0, d = 0;
                    ZTime::CivilFromDays(days, &y, &m, &d);
                    // A day outside the requested month also becomes a dash, which then differs
                    // from Python's number. March 2027 has Sundays on 7, 14, 21 and 28, so n = 4
                    // and n = -1 both give 28, while 5 and -5 give a dash.
                    mine += found && y == year && m == month ? " " + std::to_string(d) : " -";
                }
                mine += "\n";
            }
    // Python's ordinals start at year 1: year 0 is year 400, a whole cycle on.
    int code = 0;
    // Python counts weekdays from Monday as 0, so the script adds 1 modulo 7 to get Sunday as 0.
    // It maps n to a list index: 1 becomes 0, while -1 already means the last entry.
    std::string ref =
        ztest::RunPython("import sys, calendar, datetime\n"
                         "for line in sys.stdin:\n"
                         "  y, m, w = map(int, line.split())\n"
                         "  y = y or 400\n"
                         "  first = (datetime.date(y, m, 1).weekday() + 1) % 7\n"
                         "  days = [d for d in range(1, calendar.monthrange(y, m)[1] + 1)\n"
                         "          if (datetime.date(y, m, d).weekday() + 1) % 7 == w]\n"
                         "  out = [str(calendar.monthrange(y, m)[1]), str(first)]\n"
                         "  for n in (1, 2, 3, 4, 5, -1, -2, -5):\n"
                         "    i = n - 1 if n > 0 else n\n"
                         "    out.append(str(days[i]) if -len(days) <= i < len(days) else '-')\n"
                         "  print(' '.join(out))\n",
                         in, &code);
    ASSERT_EQ(code, 0) << ref;
    EXPECT_EQ(mine, ref);
    int64_t days = 0;
    // Each call breaks one limit: n of 0, n above 5, month 13, and weekday 7 where 0 to 6 are
    // valid.
    EXPECT_FALSE(ZTime::NthWeekdayOfMonth(2027, 3, 0, 0, &days));
    EXPECT_FALSE(ZTime::NthWeekdayOfMonth(2027, 3, 0, 6, &days));
    EXPECT_FALSE(ZTime::NthWeekdayOfMonth(2027, 13, 0, 1, &days));
    EXPECT_FALSE(ZTime::NthWeekdayOfMonth(2027, 3, 7, 1, &days));
    EXPECT_EQ(ZTime::WeekdayFromDays(-1), 3); // 1969-12-31, a Wednesday
}

} // namespace
