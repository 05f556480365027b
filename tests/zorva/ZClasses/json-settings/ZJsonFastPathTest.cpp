// The parser's quick paths against the plain definitions they shortcut.
#include "ZJson.h"
#include "ZJsonScan.h"

#include <cstring>
#include <double-conversion/double-conversion.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

// The length is passed along, so the converter doesn't look for a terminator. Callers first make
// sure that the parser accepts the text, so the count of processed characters isn't needed.
double Reference(const std::string& text) {
    static const double_conversion::StringToDoubleConverter converter(
        double_conversion::StringToDoubleConverter::NO_FLAGS, 0.0, 0.0, nullptr, nullptr);
    int processed = 0;
    return converter.StringToDouble(text.data(), int(text.size()), &processed);
}

// Comparing bits tells -0.0 from 0.0, which == would call equal, and catches a difference in the
// last place.
uint64_t Bits(double d) {
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}

// The assertions leave this helper alone, so the loops that call it go on to the next text after a
// failure.
void ExpectSameAsReference(const std::string& text) {
    ZJsonValue v;
    ASSERT_EQ(ZJsonValue::Parse(&v, text.c_str()), ZJsonValue::kOk) << text;
    ASSERT_EQ(v.kind, ZJsonValue::kNumber) << text;
    EXPECT_EQ(Bits(v.payload.number), Bits(Reference(text))) << text;
}

// Numbers at the edges of the exact path: the last exact mantissa and power
// of ten, one past each, negative zero, halfway cases, long fractions.
TEST(ZJsonFastPath, NumbersMatchTheFullConversion) {
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, and rounds to the even one,
    // ...992. 18446744073709551615 is the largest 64-bit unsigned value, so the next entry no
    // longer fits such a mantissa. 1e22 is the last power of ten that a double holds exactly.
    const char* edges[] = {"0",
                           "-0",
                           "-0.0",
                           "0e5",
                           "-0E-3",
                           "1",
                           "-1",
                           "9007199254740991",
                           "9007199254740992",
                           "9007199254740993",
                           "-9007199254740993",
                           "18446744073709551615",
                           "18446744073709551616",
                           "9999999999999999999",
                           "99999999999999999999",
                           "1e22",
                           "1e23",
                           "1e-22",
                           "1e-23",
                           "9007199254740991e22",
                           "9007199254740991e-22",
                           "4503599627370497.5",
                           "0.1",
                           "0.2",
                           "0.3",
                           "1.7976931348623157e308",
                           "5e-324",
                           "2.2250738585072014e-308",
                           "123456789.125",
                           "3.14159265358979323846",
                           "0.000000000000000000001",
                           "0.0000000000000000000001",
                           "1.00000000000000011102230246251565404236316680908203125",
                           "1.5E+10",
                           "2e0300",
                           "7e-0400"};
    for (const char* e : edges)
        ExpectSameAsReference(e);
}

TEST(ZJsonFastPath, RandomShortDecimalsMatchTheFullConversion) {
    std::mt19937_64 rng(50);
    for (int i = 0; i < 200000; i++) {
        // The random shift spreads the values over all lengths from 1 to 20 digits; unshifted,
        // nearly all would have 19 or 20.
        uint64_t m = rng() >> (rng() % 64);
        std::string digits = std::to_string(m);
        std::string text = (rng() & 1) ? "-" : "";
        size_t point = rng() % (digits.size() + 1);
        // JSON allows neither ".5" nor "5.", so a point at either end is left out. With digits
        // "1234", point 1 gives "1.234", while 0 and 4 give "1234".
        text += point == 0 || point == digits.size()
                    ? digits
                    : digits.substr(0, point) + "." + digits.substr(point);
        // One text in four gets an exponent from -30 to 29, which reaches past the exact powers of
        // ten on both sides.
        if (rng() % 4 == 0) text += "e" + std::to_string(int(rng() % 60) - 30);
        ExpectSameAsReference(text);
    }
}

// The cast matters: where char is signed, a byte such as 0xe4 would be negative and count as a
// control character. The NUL is below 0x20, so the loop ends at the terminator.
const char* PlainScan(const char* p) {
    while (static_cast<uint8_t>(*p) >= 0x20 && *p != '"' && *p != '\\')
        p++;
    return p;
}

// Every start offset within a block, the stop byte at every distance, and
// the text ending right before a page the scan must not need.
TEST(ZJsonFastPath, ScanStopsWhereThePlainLoopStops) {
    const char stops[] = {'"', '\\', '\0', '\x01', '\x1f', '\n'};
    // None of these may stop a scan. Several sit right beside a stopping value: space is the
    // lowest byte allowed, '!' precedes the quote and ']' follows the backslash.
    const char fill[] = {'a', ' ', '\x7f', '\x80', '\xe4', '\xff', '!', ']'};
    std::vector<char> buffer(256);
    std::mt19937 rng(9);
    for (size_t start = 0; start < 32; start++) {
        for (size_t len = 0; len < 70; len++) {
            for (char stop : stops) {
                for (size_t i = 0; i < buffer.size(); i++)
                    buffer[i] = fill[rng() % sizeof fill];
                // The highest index is 31 + 69 = 100, well inside the buffer. The filler holds no
                // stop byte, so this is the first one after the start, and the NUL at the end
                // bounds a scan that misses it.
                buffer[start + len] = stop;
                buffer.back() = '\0';
                const char* p = buffer.data() + start;
                ASSERT_EQ(ZJsonScanPlain(p), PlainScan(p)) << start << " " << len;
            }
        }
    }
}

TEST(ZJsonFastPath, StringsAroundEscapesParseTheSame) {
    ZJsonValue v;
    // A hundred characters on each side of the escapes make the parser go from a long plain run
    // into unescaping and back.
    std::string long_plain(100, 'x');
    std::string doc = "[\"" + long_plain + "\",\"" + long_plain + "\\n\\u00e9" + long_plain +
                      "\",\"\xe4\xb8\xad\"]";
    ASSERT_EQ(ZJsonValue::Parse(&v, doc.c_str()), ZJsonValue::kOk);
    ASSERT_EQ(v.size, 3u);
    EXPECT_EQ(std::string(v.payload.items[0].payload.string), long_plain);
    EXPECT_EQ(std::string(v.payload.items[1].payload.string),
              long_plain + "\n\xc3\xa9" + long_plain);
    EXPECT_EQ(std::string(v.payload.items[2].payload.string), "\xe4\xb8\xad");
    ZJsonValue::Free(&v);
    // The control byte comes after a long plain run, so it has to be noticed there and reported
    // with its own error.
    std::string bad = "[\"" + long_plain + "\x01\"]";
    EXPECT_EQ(ZJsonValue::Parse(&v, bad.c_str()), ZJsonValue::kErrControl);
}

// Enough members and escaped text that the scratch space moves to the heap
// in the middle of a container, and again while a string is unescaped.
TEST(ZJsonFastPath, DocumentsLargerThanTheStackArena) {
    std::string doc = "{";
    for (int i = 0; i < 400; i++)
        doc += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":[" + std::to_string(i) + ",\"v\\n\"]";
    doc += ",\"long\":\"" + std::string(3000, 'y') + "\\t\"}";
    ZJsonValue v;
    ASSERT_EQ(ZJsonValue::Parse(&v, doc.c_str()), ZJsonValue::kOk);
    ASSERT_EQ(v.size, 401u);
    // Entries keep the order of the document: index 399 is "k399", and index 400 is the long
    // string, whose 3000 letters and one decoded tab make 3001 bytes.
    EXPECT_EQ(v.payload.entries[399].value.payload.items[0].payload.number, 399.0);
    EXPECT_STREQ(v.payload.entries[399].value.payload.items[1].payload.string, "v\n");
    EXPECT_EQ(v.payload.entries[400].value.size, 3001u);
    ZJsonValue::Free(&v);
}

// Texts whose terminating NUL is the last byte before an unreadable page:
// every start in the page's last 64 bytes, with the stop byte anywhere up
// to the NUL, and whole documents ending there.
TEST(ZJsonFastPath, ScansNeverReadIntoTheNextPage) {
    const size_t page = 4096;
    auto* base = static_cast<char*>(
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    // Any read from the second page now crashes the test, even one whose result would be thrown
    // away.
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
    char* end = base + page - 1; // the NUL
    for (size_t back = 1; back <= 64; back++) {
        // The text has back - 1 characters before its NUL: with back = 1 it is empty, with back =
        // 64 it has 63.
        const char* p = end - back + 1;
        for (size_t stop = 0; stop <= back; stop++) {
            memset(base, 'a', page);
            *end = '\0';
            // Stop 0 lands one byte before the start, where it must not matter; stop 1 is the
            // first character. When stop equals back nothing is placed and the scan runs to the
            // NUL.
            if (stop < back) base[page - 1 - back + stop] = stop % 2 ? '"' : '\\';
            ASSERT_EQ(ZJsonScanPlain(p), PlainScan(p)) << back << " " << stop;
        }
    }
    for (size_t len = 0; len < 70; len++) {
        std::string doc =
            "[\"" + std::string(len, 'q') + "\",\"" + std::string(len % 7, 'r') + "\\n\"]";
        // Placed so that the document's own NUL, copied with it, falls on the last readable byte.
        char* text = end - doc.size();
        memcpy(text, doc.c_str(), doc.size() + 1);
        ZJsonValue v;
        ASSERT_EQ(ZJsonValue::Parse(&v, text), ZJsonValue::kOk) << doc;
        EXPECT_EQ(v.payload.items[0].size, len);
        // The escape \n becomes one byte: for len 10 the second string has 10 % 7 + 1 = 4.
        EXPECT_EQ(v.payload.items[1].size, len % 7 + 1);
        ZJsonValue::Free(&v);
    }
    munmap(base, 2 * page);
}

} // namespace
