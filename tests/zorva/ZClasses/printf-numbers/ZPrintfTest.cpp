// The printf engine against glibc where the rules agree, and tables where
// they differ (shortest %g, inf/nan, (null), refused directives).
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "ZNumberFormat.h"
#include "ZPrintf.h"
#include "ZString.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-overflow"

namespace {

// Runs the engine on a fresh buffer and returns the text, or "<fail>" when the format is refused.
template <typename... A>
std::string Ours(const char* format, A... args) {
    ZPrintfBuffer b;
    ZPrintfBufferCreate(&b);
    int32_t n = ZPrintfBufferAppend(&b, format, args...);
    std::string s = n < 0 ? std::string("<fail>") : std::string(b.data, size_t(b.length));
    if (n >= 0) {
        // The return value counts the characters of this append; it equals the buffer's length
        // only because the buffer began empty.
        EXPECT_EQ(n, b.length) << format;
    }
    ZPrintfBufferDestroy(&b);
    return s;
}

// snprintf returns the full length even when it cuts the text, so the output must stay below 4096
// characters. Widths and precisions up to 24 keep it far below: the longest double has 309 integer
// digits.
template <typename... A>
std::string Glibc(const char* format, A... args) {
    char buffer[4096];
    int n = snprintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer, size_t(n));
}

// A random directive: flags, width, precision, then the given length and
// conversion.
std::string RandomDirective(std::mt19937_64& rng, const char* lengthAndConversion) {
    std::string f = "%";
    // Each flag is added with a chance of one in four, so combinations where one overrides
    // another, such as "-" with "0", occur too. A full result may be "%-08.3lld".
    const char flags[] = "-+ #0";
    for (int i = 0; i < 5; i++)
        if (rng() % 4 == 0) f += flags[i];
    // Width and precision are each present half the time, from 0 to 24.
    if (rng() % 2) f += std::to_string(rng() % 25);
    if (rng() % 2) f += "." + std::to_string(rng() % 25);
    return f + lengthAndConversion;
}

// Mixes four kinds of value, since plain 64-bit random numbers are nearly all huge: small ones
// from -10 to 10, full random ones, ones shifted right by 0 to 63 bits for varied lengths, and the
// two extremes.
int64_t RandomInteger(std::mt19937_64& rng) {
    switch (rng() % 4) {
    case 0:
        return int64_t(rng() % 21) - 10;
    case 1:
        return int64_t(rng());
    case 2:
        return int64_t(rng() >> (rng() % 64));
    default:
        return rng() % 2 ? INT64_MIN : INT64_MAX;
    }
}

// True when v lies exactly halfway at `precision` places of the fixed or
// exponential form: glibc's exact expansion continues with 5 then zeros.
bool IsTie(double v, char conversion, int precision) {
    // A double needs at most 1074 decimal places, so 1200 show it in full. Very large values in
    // fixed form overrun the array and are cut, but their fraction is all zeros, so the answer
    // stays the same.
    char exact[1400];
    bool fixed = conversion == 'f' || conversion == 'F';
    snprintf(exact, sizeof exact, fixed ? "%.1200f" : "%.1200e", fabs(v));
    // Points at the first digit that rounding drops. For 0.125 at 2 places the text is
    // "0.12500...", so rest is at the 5 and only zeros follow: a tie.
    const char* rest = strchr(exact, '.') + 1 + precision;
    if (*rest != '5') return false;
    // Ends at the "e" of the exponential form or at the terminator.
    for (rest++; *rest >= '0' && *rest <= '9'; rest++)
        if (*rest != '0') return false;
    return true;
}

} // namespace

TEST(ZPrintf, IntegersMatchGlibc) {
    std::mt19937_64 rng(7);
    const char* conversions[] = {"d", "i", "u", "x", "X", "o"};
    for (int round = 0; round < 20000; round++) {
        const char* c = conversions[rng() % 6];
        int64_t v = RandomInteger(rng);
        std::string f;
        switch (rng() % 7) {
        case 0:
            f = RandomDirective(rng, (std::string("hh") + c).c_str());
            break;
        case 1:
            f = RandomDirective(rng, (std::string("h") + c).c_str());
            break;
        case 2:
            f = RandomDirective(rng, c);
            break;
        case 3:
            f = RandomDirective(rng, (std::string("l") + c).c_str());
            break;
        case 4:
            f = RandomDirective(rng, (std::string("ll") + c).c_str());
            break;
        case 5:
            f = RandomDirective(rng, (std::string("j") + c).c_str());
            break;
        default:
            f = RandomDirective(rng, (std::string("z") + c).c_str());
            break;
        }
        // The brackets make padding visible in a failure and put literal text on both sides of the
        // directive.
        f = "<" + f + ">";
        // None of the conversion letters is l, j or z, so finding one of these means a 64-bit
        // argument.
        bool wide = f.find('l') != std::string::npos || f.find('j') != std::string::npos ||
                    f.find('z') != std::string::npos;
        // The argument's type must match what the directive reads. The hh and h forms take an int,
        // because variadic calls promote smaller types, and both sides then narrow it themselves.
        if (wide)
            ASSERT_EQ(Ours(f.c_str(), v), Glibc(f.c_str(), v)) << f << " " << v;
        else
            ASSERT_EQ(Ours(f.c_str(), int(v)), Glibc(f.c_str(), int(v))) << f << " " << v;
    }
}

TEST(ZPrintf, StringsCharsAndStarsMatchGlibc) {
    std::mt19937_64 rng(11);
    const char* texts[] = {"", "a", "hello", "grüße", "with space", "0123456789abcdef"};
    for (int round = 0; round < 5000; round++) {
        const char* t = texts[rng() % 6];
        std::string f = RandomDirective(rng, "s");
        // C leaves the "0" and "#" flags undefined for %s. The search also hits a zero inside a
        // width or precision such as 10, which merely skips a few more rounds.
        if (f.find('0') != std::string::npos || f.find('#') != std::string::npos) continue;
        ASSERT_EQ(Ours(f.c_str(), t), Glibc(f.c_str(), t)) << f;
        // Both run from -10 to 10. A negative star width means left-justify and a negative star
        // precision counts as absent: "hello" with w = -6 and p = -1 gives "hello" and one space.
        int w = int(rng() % 21) - 10, p = int(rng() % 21) - 10;
        ASSERT_EQ(Ours("[%*.*s|%-*c]", w, p, t, w, 'q'), Glibc("[%*.*s|%-*c]", w, p, t, w, 'q'));
        ASSERT_EQ(Ours("%*d", w, p), Glibc("%*d", w, p));
    }
    int x = 0;
    EXPECT_EQ(Ours("%p %20p %-20p|", &x, &x, &x), Glibc("%p %20p %-20p|", &x, &x, &x));
    EXPECT_EQ(Ours("%p", nullptr), "(nil)");
    EXPECT_EQ(Ours("100%% %c%c", 'o', 'k'), "100% ok");
}

TEST(ZPrintf, FixedAndExponentialMatchGlibcOffTies) {
    // Random bit patterns practically never end in an exact tie at these
    // precisions, where glibc rounds to even and we round away from zero.
    std::mt19937_64 rng(3);
    const char* conversions[] = {"f", "e", "E", "F"};
    for (int round = 0; round < 20000; round++) {
        uint64_t bits = rng();
        // Odd rounds set the exponent field to 983..1062, for magnitudes from 2^-40 to just under
        // 2^40, where fraction digits matter more often.
        if (round % 2)
            bits = (bits & 0x800fffffffffffffull) | (uint64_t(1023 + rng() % 80 - 40) << 52);
        double v;
        memcpy(&v, &bits, 8);
        // glibc writes a sign for a NaN whose sign bit is set, so NaNs are left to the table in
        // OwnRules. Infinities stay in.
        if (std::isnan(v)) continue;
        const char* c = conversions[rng() % 4];
        std::string f = RandomDirective(rng, c);
        size_t dot = f.find('.');
        // Without a precision C uses 6; otherwise atoi reads the digits after the dot and stops at
        // the conversion letter.
        int precision = dot == std::string::npos ? 6 : atoi(f.c_str() + dot + 1);
        // The finite check must come first: an infinity prints without a '.', and IsTie would then
        // step from a null strchr result.
        if (std::isfinite(v) && IsTie(v, c[0], precision)) continue;
        ASSERT_EQ(Ours(f.c_str(), v), Glibc(f.c_str(), v)) << f << " " << bits;
    }
}

// %g gives the shortest digits in JavaScript's style, hence "1e+21", an unpadded "1.5E-7" and "0"
// for -0.0. Zero padding goes between sign and digits but turns to spaces for inf and nan. Ties
// round away from zero: 2.5 gives "3" where glibc gives "2".
TEST(ZPrintf, OwnRules) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {Ours("%g", 0.1), "0.1"},
        {Ours("%.2g", 0.1), "0.1"},
        {Ours("%g", 1e21), "1e+21"},
        {Ours("%G", 1.5e-7), "1.5E-7"},
        {Ours("%g", 123456789012345680000.0), "123456789012345680000"},
        {Ours("%g|%g|%g", INFINITY, -INFINITY, NAN), "Infinity|-Infinity|NaN"},
        {Ours("%g", -0.0), "0"},
        {Ours("%+g % g %08g %-6g|", 2.5, 2.5, -2.5, 1.0), "+2.5  2.5 -00002.5 1     |"},
        {Ours("%f %e %F %E", INFINITY, -INFINITY, NAN, INFINITY), "inf -inf NAN INF"},
        {Ours("%06f|%-5e|", NAN, INFINITY), "   nan|inf  |"},
        {Ours("%s|%8s|%.2s", (const char*)nullptr, (const char*)nullptr, (const char*)nullptr),
         "(null)|  (null)|(n"},
        {Ours("%.0f %.0f %.0f %.1f", 0.5, 1.5, 2.5, 0.25), "1 2 3 0.3"},
        {Ours("%.0e %.1e", 2.5, 1.25), "3e+00 1.3e+00"},
        {Ours("%lf", 1.0), "1.000000"},
        {Ours("%#.0f %#.0e %#x %#o %#o", 1.0, 1.0, 255, 8, 0), "1. 1.e+00 0xff 010 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// Incomplete or unknown directives, unsupported length modifiers, positional arguments and numbers
// too big for an int must all fail the whole call.
TEST(ZPrintf, RefusesInvalidFormats) {
    int n = 0;
    const char* refused[] = {"%",
                             "abc%",
                             "%n",
                             "%y",
                             "%a",
                             "%5%",
                             "%Lf",
                             "%hf",
                             "%ls",
                             "%lc",
                             "%1$d",
                             "%99999999999d",
                             "%.99999999999d",
                             "%hp"};
    for (const char* f : refused)
        EXPECT_EQ(Ours(f, &n, 1.0), "<fail>") << f;
    // Prefilled, so the empty result shows that a failure also discards the "ok" before the
    // refused directive.
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(ZSnPrintf(buffer, sizeof buffer, "ok%n", &n), -1);
    EXPECT_STREQ(buffer, "");
}

TEST(ZPrintf, LengthLimit) {
    // Refused before anything beyond the limit is handed over.
    char buffer[4];
    EXPECT_EQ(ZSnPrintf(buffer, sizeof buffer, "%2147483647d", 1), -1);
    // Each width fits alone, but together they make 2^31, one more than an int32_t can hold.
    EXPECT_EQ(ZSnPrintf(buffer, sizeof buffer, "%1073741824d%1073741824d", 1, 2), -1);
    EXPECT_EQ(ZSnPrintf(buffer, sizeof buffer, "%.2147483647f", 1.0), -1);
    // The largest accepted total; with a null buffer of size 0 the call only counts.
    EXPECT_EQ(ZSnPrintf(nullptr, 0, "%2147483646d", 1), 2147483646);
}

// The return value is the full length, 9 for "abcd-1234", while a buffer of 6 keeps five
// characters and the terminator.
TEST(ZPrintf, FixedBufferCutsAndCounts) {
    char buffer[6];
    EXPECT_EQ(ZSnPrintf(buffer, sizeof buffer, "%s-%d", "abcd", 1234), 9);
    EXPECT_STREQ(buffer, "abcd-");
    EXPECT_EQ(ZSnPrintf(buffer, 1, "xyz"), 3);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(ZSnPrintf(nullptr, 0, "%05d", 42), 5);
}

TEST(ZPrintf, GrowableBufferAppendsAndRestoresOnFailure) {
    ZPrintfBuffer b;
    ZPrintfBufferCreate(&b);
    std::string want;
    for (int i = 0; i < 200; i++) {
        ASSERT_GT(ZPrintfBufferAppend(&b, "%d,%s;", i, "text"), 0);
        want += std::to_string(i) + ",text;";
    }
    EXPECT_EQ(std::string(b.data, size_t(b.length)), want);
    EXPECT_EQ(ZPrintfBufferAppend(&b, "tail %q"), -1);
    // Read as a C string on purpose: the terminator must be back in place after "tail " was
    // dropped, not just the length.
    EXPECT_EQ(std::string(b.data), want);
    ZPrintfBufferReset(&b);
    EXPECT_EQ(ZPrintfBufferAppend(&b, "%.300f", 1.0), 302);
    ZPrintfBufferDestroy(&b);
}

TEST(ZPrintf, SameTextUnderGermanLocale) {
    auto render = [] {
        // Covers the printf engine, the shortest form and the fixed form in one text, so that one
        // comparison checks all three.
        ZString formatted, shortest, fixed;
        ZString::Format(formatted, "%f|%e|%g|%.3f|%d", 1234.5, 1234.5, 1234.5, 0.25, 1234567);
        ZFormatDoubleShortest(shortest, 0.5);
        ZFormatDoubleFixed(fixed, 2.5, 150);
        return std::string(formatted.CStr()) + "|" + shortest.CStr() + "|" + fixed.CStr();
    };
    std::string before = render();
    ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locales-all is needed";
    char check[32];
    snprintf(check, sizeof check, "%.1f", 1.5);
    EXPECT_STREQ(check, "1,5"); // the C library does switch
    std::string after = render();
    // The locale belongs to the whole process, and other tests compare with snprintf, so it is put
    // back before the results are checked.
    setlocale(LC_ALL, "C");
    // The first 52 characters end right after "2."; the 150 places that follow are covered by
    // comparing the two renderings.
    EXPECT_EQ(before.substr(0, 52), "1234.500000|1.234500e+03|1234.5|0.250|1234567|0.5|2.");
    EXPECT_EQ(after, before);
}
