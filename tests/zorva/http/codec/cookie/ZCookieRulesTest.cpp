// Cookie dates and domain matching, against python3's http.cookiejar where
// its rules and RFC 6265's agree.
#include "ZCookieJar.h"
#include "ZPublicSuffix.h"

#include "ZTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace {

// The length handed over leaves out the terminating NUL, so the empty row of the table reaches the
// parser as a valid pointer with length 0.
bool Date(const char* text, int64_t* out) {
    return ZCookieJar::ParseCookieDate(text, int32_t(strlen(text)), out);
}

TEST(ZCookieDate, Formats) {
    // Since -1 marks a refusal, no row can expect the last second of 1969, whose own value is -1.
    // Other values up to the epoch are ordinary results: 0 is the epoch itself and -11644473600 is
    // the start of 1601, the earliest year accepted here.
    struct Case {
        const char* text;
        int64_t expected; // -1: refused
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},  // RFC 1123
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777}, // RFC 850
        {"Sun Nov  6 08:49:37 1994", 784111777},       // asctime
        {"06 nov 2069 8:9:7", 3150950947},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Tue, 29 Feb 2000 12:00:00 GMT", 951825600},
        {"Thu, 29 Feb 1900 12:00:00 GMT", -1}, // not a leap year
        {"Wed, 29 Feb 2023 12:00:00 GMT", -1},
        {"Sat, 31 Apr 2023 12:00:00 GMT", -1},
        {"01 Jan 1600 00:00:00", -1},
        {"01 Jan 1601 00:00:00", -11644473600},
        {"01 Jan 2000 24:00:00", -1},
        {"01 Jan 2000 23:60:00", -1},
        {"01 Jan 2000 23:59:60", -1},
        {"32 Jan 2000 00:00:00", -1},
        {"00 Jan 2000 00:00:00", -1},
        {"01 Jan 2000", -1},                          // no time
        {"01 2000 00:00:00", -1},                     // no month
        {"Jan 2000 00:00:00", -1},                    // "2000" is no day
        {"01 January 2000 00:00:00xyz", 946684800},   // rest of a token ignored
        {"01-Jan-2000 00:00:00 GMT+0800", 946684800}, // zones are not read
        {"001 Jan 2000 00:00:00", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        int64_t t = 0;
        bool ok = Date(c.text, &t);
        // Acceptance is compared for every row, the time only for accepted ones. For "06 nov 2069
        // 8:9:7" the day is number 36469 after the epoch, so 36469 * 86400 + 29347 gives
        // 3150950947, which shows that one-digit fields and a lower-case month are read.
        EXPECT_EQ(ok, c.expected != -1) << c.text;
        if (ok) {
            EXPECT_EQ(t, c.expected) << c.text;
        }
    }
}

// Random dates in the three common forms, against http.cookiejar.http2time
// (the asctime form, which it does not read, against email.utils).
TEST(ZCookieDate, AgreesWithPythonCookiejar) {
    // The fixed seed makes each run draw the same dates, so a failing text can be reproduced.
    std::mt19937 rng(6265);
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    std::vector<std::string> texts;
    std::string input;
    for (int i = 0; i < 1500; i++) {
        // The day runs from 1 to 31 whatever the month, so impossible dates are drawn too, and
        // years run from 1971 to 2090. The weekday is drawn independently and usually does not fit
        // the date, so an agreeing result also shows that it is not checked.
        int day = 1 + int(rng() % 31), year = 1971 + int(rng() % 120), form = int(rng() % 3);
        char buf[96];
        const char* mon = kMonths[rng() % 12];
        int h = int(rng() % 24), m = int(rng() % 60), s = int(rng() % 60);
        if (form == 0)
            snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[rng() % 7], day,
                     mon, year, h, m, s);
        else if (form == 1)
            snprintf(buf, sizeof buf, "%s, %02d-%s-%02d %02d:%02d:%02d GMT", kDays[rng() % 7], day,
                     mon, year % 100, h, m, s);
        else
            snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %04d", kDays[rng() % 7], mon, day,
                     h, m, s, year);
        // Python puts two-digit years within 50 years of today; RFC 6265 in
        // 1970-2069. They agree on 2000-2049.
        if (form == 1 && (year < 2000 || year > 2049)) continue;
        // The text and its input line are added together, after the skip above, so line n of the
        // Python output belongs to texts[n].
        texts.push_back(buf);
        input += std::string(buf) + "\n";
    }
    int code = 0;
    // Forms 0 and 1 have a comma after the weekday and asctime has none, which is how the script
    // picks its reader. Dropping the last piece of the split removes the empty string after the
    // final newline, so exactly one line is printed per date, with "-" for a refusal.
    std::string out = ztest::RunPython(R"(
import sys, http.cookiejar, calendar, email.utils
for l in sys.stdin.read().split('\n')[:-1]:
    if ',' in l:
        t = http.cookiejar.http2time(l)
    else:
        p = email.utils.parsedate_tz(l)
        t = None if p is None else calendar.timegm(p[:6])
    print('-' if t is None else int(t))
)",
                                       input, &code);
    ASSERT_EQ(code, 0);
    std::istringstream lines(out);
    for (const std::string& text : texts) {
        std::string expected;
        std::getline(lines, expected);
        int64_t t = 0;
        bool ok = Date(text.c_str(), &t);
        // http2time accepts impossible days such as 31 Feb, which RFC 6265 refuses.
        if (expected == "-" || !ok) {
            // This fails only when the parser accepts a text that Python refuses. A date such as
            // 31 Feb, refused here but given a number by Python, passes and is skipped. The branch
            // also keeps "-" away from stoll below, which would throw on it.
            EXPECT_FALSE(ok && expected == "-") << text;
            continue;
        }
        EXPECT_EQ(t, std::stoll(expected)) << text;
    }
}

// A domain matches when it equals the host or is its tail right after a dot, so "wwwexample.com"
// fails for want of the dot. Addresses match only when identical, but "1.2.3.4.5" has five parts
// and counts as a name. Letter case is not folded, and a single label such as "c" is accepted,
// because public suffixes are a separate question.
TEST(ZCookieJar, DomainMatchTable) {
    struct Case {
        const char* host;
        const char* domain;
        bool match;
    } cases[] = {
        {"example.com", "example.com", true},
        {"www.example.com", "example.com", true},
        {"wwwexample.com", "example.com", false},
        {"example.com", "www.example.com", false},
        {"a.b.c", "c", true},
        {"x.com", "", false},
        {"1.2.3.4", "1.2.3.4", true},
        {"1.2.3.4", "2.3.4", false},
        {"::1", ":1", false},
        {"1.2.3.4.5", "2.3.4.5", true},
        {"a.1.2.3", "1.2.3", true},
        {"EXAMPLE.com", "example.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZCookieJar::DomainMatch(c.host, c.domain), c.match)
            << c.host << " / " << c.domain;
    // A null host gets the answer false instead of being read.
    EXPECT_FALSE(ZCookieJar::DomainMatch(nullptr, "a"));
}

// http.cookiejar.domain_match against a dot-led domain is RFC 6265's rule for
// names whose last label is not a number and where the domain occurs in the
// host only as its end.
TEST(ZCookieJar, DomainMatchAgreesWithPythonCookiejar) {
    std::mt19937 rng(5130);
    static const char* kLabels[] = {"a", "b", "ex", "co", "www", "mail"};
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string input;
    for (int i = 0; i < 2000; i++) {
        std::string host, domain;
        int labels = 1 + int(rng() % 4);
        for (int k = 0; k < labels; k++)
            host += (k ? "." : "") + std::string(kLabels[rng() % 6]);
        size_t cut = rng() % (host.size() + 1);
        domain = rng() % 4 ? host.substr(cut) : std::string(kLabels[rng() % 6]) + ".co";
        if (domain.empty() || domain[0] == '.') continue;
        // find returns the first occurrence, so a host that repeats the domain is dropped: "ex" in
        // "ex.ex" is found at 0, and 0 + 2 is not 5.
        size_t at = host.find(domain);
        if (at != std::string::npos && at + domain.size() != host.size()) continue;
        pairs.push_back({host, domain});
        input += host + " " + domain + "\n";
    }
    int code = 0;
    // Equality is tested apart because a host equal to the domain lacks the leading dot that is
    // added for domain_match.
    std::string out = ztest::RunPython(R"(
import sys, http.cookiejar
for l in sys.stdin.read().split('\n')[:-1]:
    h, d = l.split(' ')
    print(1 if h == d or http.cookiejar.domain_match(h, '.' + d) else 0)
)",
                                       input, &code);
    ASSERT_EQ(code, 0);
    std::istringstream lines(out);
    for (const auto& [host, domain] : pairs) {
        std::string expected;
        std::getline(lines, expected);
        EXPECT_EQ(ZCookieJar::DomainMatch(host.c_str(), domain.c_str()), expected == "1")
            << host << " / " << domain;
    }
}

TEST(ZPublicSuffix, ListedNames) {
    struct Case {
        const char* domain;
        bool listed;
    } cases[] = {
        {"com", true},
        {"co.uk", true},
        {"example.co.uk", false},
        {"github.io", true},
        {"user.github.io", false},
        {"x.kawasaki.jp", true},
        {"city.kawasaki.jp", false},
        {"kawasaki.jp", false},
        {"a.x.kawasaki.jp", false},
        {"xn--fiqs8s", true},
        {"www.ck", false},
        {"other.ck", true},
        {"", false},
        {"not-a-suffix-zz", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZPublicSuffixIsListed(c.domain, int32_t(strlen(c.domain))), c.listed) << c.domain;
}

} // namespace
