// Dates against Python's email.utils: the writer always in +0800, the
// reader for every numeric zone and every zone name; the deliberate
// simplifications (two-digit years, the fallback time) on their own.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EMMimeDate.h"
#include "EMMimeTestText.h"
#include "ZTestSupport.h"
#include "ZTime.h"

namespace {

using emtest::Lines;

// The fixed values sit on calendar edges. 86399 - 28800 is the last second of 1 January 1970 in
// +0800 and 86400 - 28800 the first of the next day. 951782400 and 951868799 are the first and
// last seconds of 29 February 2000 in UTC. 2147483647 is the largest 32-bit signed value,
// 4102444799 ends 2099 in UTC, and 4107542400 is 1 March 2100, in a century year without a leap
// day.
std::vector<int64_t> SampleTimes() {
    std::vector<int64_t> times = {1,          59,        86399 - 28800,   86400 - 28800,
                                  951782400,  951868799, kEMFallbackTime, 2147483647,
                                  4102444799, 4107542400};
    // The fixed seed gives the same times on every run, so a failure can be repeated. The + 1
    // below keeps out zero, which the writer takes to mean the current time.
    std::mt19937_64 rng(5);
    for (int i = 0; i < 200; i++)
        times.push_back(int64_t(rng() % 8000000000ull) + 1);
    return times;
}

// Each text's time as we read it, against python's line for it in `out`.
void ExpectDatesAsPython(const std::vector<std::string>& texts, const std::string& out) {
    auto lines = Lines(out);
    // Stops before the loop indexes `lines`, since a missing line would also pair later texts with
    // the wrong times. It only leaves this helper, so callers use it as their last step.
    ASSERT_EQ(lines.size(), texts.size());
    for (size_t i = 0; i < texts.size(); i++) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(EMMime::ParseRfc5322Date(texts[i].c_str()), std::stoll(lines[i]));
    }
}

TEST(EMMimeDate, FormatsLikePython) {
    auto times = SampleTimes();
    std::string in;
    for (int64_t t : times)
        in += std::to_string(t) + "\n";
    int code = -1;
    std::string out = ztest::RunPython(
        "import sys, datetime\n"
        "from email.utils import format_datetime\n"
        "tz = datetime.timezone(datetime.timedelta(hours=8))\n"
        "for line in sys.stdin.read().split():\n"
        "    print(format_datetime(datetime.datetime.fromtimestamp(int(line), tz)))\n",
        in, &code);
    ASSERT_EQ(code, 0);
    auto lines = Lines(out);
    ASSERT_EQ(lines.size(), times.size());
    for (size_t i = 0; i < times.size(); i++) {
        EXPECT_EQ(EMMime::FormatRfc5322Date(times[i]).CStr(), lines[i]);
        // Reads python's text, not our own, so a mistake shared by our writer and reader cannot
        // cancel out.
        EXPECT_EQ(EMMime::ParseRfc5322Date(lines[i].c_str()), times[i]);
    }
    // Literal dates that do not depend on python. The first also pins the constant that the
    // reading tests below compare with.
    EXPECT_STREQ(EMMime::FormatRfc5322Date(kEMFallbackTime).CStr(),
                 "Sat, 07 Nov 2026 17:30:00 +0800");
    EXPECT_STREQ(EMMime::FormatRfc5322Date(1).CStr(), "Thu, 01 Jan 1970 08:00:01 +0800");
}

TEST(EMMimeDate, NowWhenZeroOrLess) {
    for (int64_t t : {int64_t(0), int64_t(-5)}) {
        // The clock is read on both sides of the call, so the formatted time must fall between the
        // two. Both bounds are inclusive because the text holds whole seconds and all three
        // readings may be the same second.
        int64_t before = ZTime::NowUnix();
        int64_t read = EMMime::ParseRfc5322Date(EMMime::FormatRfc5322Date(t).CStr());
        EXPECT_GE(read, before);
        EXPECT_LE(read, ZTime::NowUnix());
    }
}

TEST(EMMimeDate, ParsesNumericZonesLikePython) {
    std::mt19937_64 rng(9);
    std::string in;
    std::vector<std::string> texts;
    const char* zones[] = {"+0000", "-0000", "+0800", "-0500", "+0530", "-1200", "+1400", "+0845"};
    const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 150; i++) {
        char text[64];
        // Every third text has no weekday and begins with a space. The weekday is drawn at random
        // and rarely fits the date, so the reader must not depend on it. Days stop at 28 to be
        // valid in every month. The order in which the rng() arguments are evaluated is up to the
        // compiler, so the texts may differ between builds, but python reads the same ones.
        snprintf(text, sizeof text, "%s%s %d %s %d %02d:%02d:%02d %s", i % 3 ? days[rng() % 7] : "",
                 i % 3 ? "," : "", int(rng() % 28 + 1), months[rng() % 12], int(1970 + rng() % 130),
                 int(rng() % 24), int(rng() % 60), int(rng() % 60),
                 zones[rng() % std::size(zones)]);
        texts.push_back(text);
        in += std::string(text) + "\n";
    }
    // Adds what the generated texts lack: a lower-case month, a time without seconds and zones
    // given by name.
    texts.push_back("1 jan 2000 00:00 GMT");
    in += "1 jan 2000 00:00 GMT\n";
    texts.push_back("Sat, 07 Nov 2026 17:30:00 UTC");
    in += "Sat, 07 Nov 2026 17:30:00 UTC\n";
    int code = -1;
    std::string out = ztest::RunPython("import sys\n"
                                       "from email.utils import parsedate_tz, mktime_tz\n"
                                       "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                                       "    print(mktime_tz(parsedate_tz(line)))\n",
                                       in, &code);
    ASSERT_EQ(code, 0);
    ExpectDatesAsPython(texts, out);
}

// The zone names of RFC 5322 have their offsets, and any other name
// (military letters, names RFC 5322 does not know) is +0000, the time
// python gives without a zone read as UTC.
TEST(EMMimeDate, ZoneNamesLikePython) {
    const char* zones[] = {"UT",  "UTC", "GMT", "Z",  "EST", "EDT",  "CST", "CDT", "MST",
                           "MDT", "PST", "PDT", "ut", "gmt", "est",  "Pdt", "z",   "A",
                           "M",   "N",   "Y",   "J",  "XYZ", "CEST", "JST", "BST", "IST"};
    std::vector<std::string> texts;
    std::string in;
    for (const char* zone : zones) {
        // The forms vary what surrounds the zone: a full date, one without weekday and seconds,
        // and one with a comment after the zone. The late time also carries some zones into the
        // next day: 23:59 PST on 10 November is 07:59 UTC on the 11th.
        for (const char* form : {"Tue, 10 Nov 2026 09:00:00 %", "10 Nov 2026 23:59 %",
                                 "Sun, 1 Mar 2026 00:30:15 % (comment)"}) {
            std::string text = form;
            text.replace(text.find('%'), 1, zone);
            texts.push_back(text);
            in += text + "\n";
        }
    }
    int code = -1;
    // A datetime without a zone must be given UTC before timestamp(), which would otherwise read
    // it in the local zone of the machine running the test.
    std::string out = ztest::RunPython("import sys, datetime\n"
                                       "from email.utils import parsedate_to_datetime\n"
                                       "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                                       "    when = parsedate_to_datetime(line)\n"
                                       "    if when.tzinfo is None:\n"
                                       "        when = when.replace(tzinfo=datetime.timezone.utc)\n"
                                       "    print(int(when.timestamp()))\n",
                                       in, &code);
    ASSERT_EQ(code, 0);
    ExpectDatesAsPython(texts, out);
}

TEST(EMMimeDate, OwnReadingRules) {
    // The same clock time read in another zone moves by the difference to +0800: GMT is 8 hours
    // later, EST 8 + 5 = 13. A missing zone means +0800, unlike an unknown name, which means
    // +0000. The day is held to 1 to 31 but not to the month's length, so 31 February 2026 becomes
    // 3 March, while day 0, day 32, an unknown month or a year before 1970 gives the fallback
    // time.
    struct Case {
        const char* text;
        int64_t seconds;
    } cases[] = {
        {"Sat, 07 Nov 2026 17:30:00 +0800", kEMFallbackTime},
        {"Sat, 07 Nov 2026 17:30:00 GMT", kEMFallbackTime + 28800},
        {"Sat, 07 Nov 2026 17:30:00 gmt", kEMFallbackTime + 28800},
        {"Sat, 07 Nov 2026 17:30:00", kEMFallbackTime}, // no zone: +0800
        {"Sat, 07 Nov 2026 17:30:00 EST", kEMFallbackTime + 13 * 3600},
        {"Sat, 07 Nov 2026 17:30:00 Z", kEMFallbackTime + 28800},
        {"Sat, 07 Nov 2026 17:30:00 (CST)", kEMFallbackTime}, // a comment is no zone
        {"07-Nov-2026 17:30 +0800", kEMFallbackTime},
        {"7 November 2026 09:30:00 +0000", kEMFallbackTime},
        {"07 Nov 26 17:30:00 +0800", kEMFallbackTime}, // two digits: 20xx
        {"1 Jan 99 00:00:00 +0000", 4070908800},
        {"31 Feb 2026 00:00:00 +0000", 1772496000}, // runs into March
        {"1 Jan 1969 00:00:00 +0000", kEMFallbackTime},
        {"1 Foo 2026 00:00:00 +0000", kEMFallbackTime},
        {"32 Jan 2026 00:00:00 +0000", kEMFallbackTime},
        {"0 Jan 2026 00:00:00 +0000", kEMFallbackTime},
        {"Jan 2026", kEMFallbackTime},
        {"garbage", kEMFallbackTime},
        {"", kEMFallbackTime},
        {"1 Jan 2026 99999999999999999999:99999999999:9 +99999999999", 0}, // read without overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t got = EMMime::ParseRfc5322Date(c.text);
        // Zero marks a row without a fixed result: the oversized numbers only have to be read
        // without trouble. A row that really expects time 0 could therefore not be checked in this
        // table.
        if (c.seconds) {
            EXPECT_EQ(got, c.seconds);
        }
    }
    // Kept out of the table because SCOPED_TRACE is given the text there; null gives the same
    // fallback as an empty string.
    EXPECT_EQ(EMMime::ParseRfc5322Date(nullptr), kEMFallbackTime);
}

} // namespace
