// Number formatting against the references: node's String(x) and python's
// repr for the shortest form, python's exact Decimal (rounding halfway cases
// up, as the library does) for the fixed and exponential forms, and for the
// printf engine's %.Nf and %.Ne, which share the digit code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ZNumberFormat.h"
#include "ZPrintf.h"
#include "ZTestSupport.h"
#include "ZTestText.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace {

using ztest::Str;

// The bits as 16 hex digits, most significant first, the order that readDoubleBE and Python's '>d'
// unpack: 1.0 gives 3ff0000000000000. Unlike decimal text, this hands the references the exact
// double, including the sign of -0.0.
std::string BitsHex(double v) {
    uint64_t bits;
    memcpy(&bits, &v, 8);
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
    return hex;
}

// Hand-picked edge values, then random bit patterns, then exact ties. The fixed seed makes each
// call return the same list in the same order.
std::vector<double> TestDoubles() {
    std::vector<double> v = {0.0,
                             -0.0,
                             0.1,
                             0.5,
                             1.5,
                             2.5,
                             -2.5,
                             1e21,
                             1e-7,
                             123e-9,
                             1e100,
                             -1e100,
                             1e60,
                             9.999999999999999e59,
                             5e-324,
                             -5e-324,
                             2.2250738585072014e-308,
                             1.7976931348623157e308,
                             12345.678,
                             0.125,
                             0.000001,
                             1e-6,
                             123456789012345680000.0,
                             0.3,
                             2.0 / 3.0,
                             1e23,
                             9007199254740993.0,
                             4.35,
                             1.005};
    std::mt19937_64 rng(9);
    for (int i = 0; i < 400; i++) {
        uint64_t bits = rng();
        // Odd rounds keep the random sign and mantissa but set the exponent field to 923..1122, so
        // magnitudes run from 2^-100 to just under 2^100. Raw patterns alone would mostly be
        // extremely large or small.
        if (i % 2)
            bits = (bits & 0x800fffffffffffffull) | (uint64_t(1023 + int(rng() % 200) - 100) << 52);
        double d;
        memcpy(&d, &bits, 8);
        // A raw pattern with all exponent bits set is an infinity or NaN and is dropped, so
        // callers must take the count from the list.
        if (std::isfinite(d)) v.push_back(d);
    }
    // Sixty-fourths have at most six decimal places, so they are held exactly and can fall right
    // on a rounding boundary: 32/64 = 0.5 at 0 places, 8/64 = 0.125 at 2 places.
    for (int i = 0; i < 100; i++)
        v.push_back(double(int64_t(rng() % 2000001) - 1000000) / 64.0); // exact ties
    return v;
}

// getline adds no empty entry for a final newline, so the result has one entry per printed row and
// can be matched by index.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Formats into a fresh buffer and copies the text out by length before the buffer is destroyed. A
// negative count becomes "<fail>", which can't equal a numeric reference row.
template <typename... A>
std::string Printf(const char* format, A... args) {
    ZPrintfBuffer b;
    ZPrintfBufferCreate(&b);
    int32_t n = ZPrintfBufferAppend(&b, format, args...);
    std::string s = n < 0 ? "<fail>" : std::string(b.data, size_t(b.length));
    ZPrintfBufferDestroy(&b);
    return s;
}

} // namespace

TEST(ZNumberFormat, ShortestMatchesNodeAndPython) {
    std::vector<double> values = TestDoubles();
    std::string input;
    // One value per line in list order; the replies carry no key and are matched by position.
    for (double v : values)
        input += BitsHex(v) + "\n";
    int code = -1;
    std::string node = ztest::RunCommand(
        "node -e \"const l=require('fs').readFileSync(0,'utf8').trim().split('\\n');"
        "for(const h of l)console.log(String(Buffer.from(h,'hex').readDoubleBE(0)))\"",
        input, &code);
    ASSERT_EQ(code, 0);
    std::vector<std::string> want = Lines(node);
    // Fatal on a mismatch, because the loop below indexes want by the position in values.
    ASSERT_EQ(want.size(), values.size());
    std::string ours;
    for (size_t i = 0; i < values.size(); i++) {
        ZString s;
        ZFormatDoubleShortest(s, values[i]);
        EXPECT_EQ(Str(s), want[i]) << BitsHex(values[i]);
        // Python splits this line at the space into the bits and our text.
        ours += BitsHex(values[i]) + " " + Str(s) + "\n";
    }
    // python: our text reads back to the same double with repr's digits.
    std::string script = "import sys, struct\n"
                         "def digits(t):\n"
                         "    m = t.lower().lstrip('-').split('e')[0].replace('.', '')\n"
                         "    return m.strip('0') or '0'\n"
                         "for line in sys.stdin:\n"
                         "    h, t = line.split()\n"
                         "    x = struct.unpack('>d', bytes.fromhex(h))[0]\n"
                         "    ok = float(t) == x and digits(t) == digits(repr(x))\n"
                         "    print('ok' if ok else 'bad ' + line.strip() + ' ' + repr(x))\n";
    // digits() drops the sign, point, exponent and outer zeros, because the notations differ:
    // "1e-7" and repr's "1e-07" both reduce to "1". Since that loses the magnitude, float(t) == x
    // checks it separately.
    std::string checked = ztest::RunPython(script, ours, &code);
    ASSERT_EQ(code, 0);
    for (const std::string& line : Lines(checked))
        EXPECT_EQ(line, "ok");
    // TestDoubles holds finite values only, so NaN and infinity are checked here.
    ZString s;
    ZFormatDoubleShortest(s, NAN);
    EXPECT_EQ(Str(s), "NaN");
    ZFormatDoubleShortest(s, -INFINITY);
    EXPECT_EQ(Str(s), "-Infinity");
}

TEST(ZNumberFormat, FixedAndExponentialAreExact) {
    // Places within the library's limits and far beyond them.
    const int fixedPlaces[] = {0, 2, 6, 20, 100, 101, 120, 340, 1100};
    const int exponentPlaces[] = {0, 5, 16, 120, 121, 150, 800};
    std::vector<double> values = TestDoubles();
    std::string input;
    // For each value come nine fixed rows, then seven exponential ones. The checking loops below
    // must walk in the same order.
    for (double v : values) {
        for (int n : fixedPlaces)
            input += BitsHex(v) + " f " + std::to_string(n) + "\n";
        for (int n : exponentPlaces)
            input += BitsHex(v) + " e " + std::to_string(n) + "\n";
    }
    // quantize fails when a result needs more digits than the context precision; the longest here
    // has 309 integer digits and 1100 places, well under 3000. Rounding can carry into a new
    // digit: 9.999999999999999e59 at 5 places gives q = 10.00000, so e becomes 60 and q is
    // computed again as 1.00000.
    std::string script =
        "import sys, struct\n"
        "from decimal import Decimal, getcontext, ROUND_HALF_UP\n"
        "getcontext().prec = 3000\n"
        "getcontext().rounding = ROUND_HALF_UP\n"
        "for line in sys.stdin:\n"
        "    h, kind, n = line.split()\n"
        "    n = int(n)\n"
        "    x = struct.unpack('>d', bytes.fromhex(h))[0]\n"
        "    d = Decimal(x)\n"
        "    if kind == 'f':\n"
        "        print(format(d.quantize(Decimal(1).scaleb(-n)), 'f'))\n"
        "        continue\n"
        "    e = 0 if d == 0 else d.adjusted()\n"
        "    q = d.scaleb(-e).quantize(Decimal(1).scaleb(-n))\n"
        "    if abs(q) >= 10:\n"
        "        e += 1\n"
        "        q = d.scaleb(-e).quantize(Decimal(1).scaleb(-n))\n"
        "    print(format(q, 'f') + 'e' + ('-' if e < 0 else '+') + '%02d' % abs(e))\n";
    int code = -1;
    std::vector<std::string> want = Lines(ztest::RunPython(script, input, &code));
    ASSERT_EQ(code, 0);
    // Advances once per check, 16 per value, across both passes.
    size_t row = 0;
    for (double v : values) {
        for (int pass = 0; pass < 2; pass++) {
            const int* places = pass == 0 ? fixedPlaces : exponentPlaces;
            size_t count = pass == 0 ? std::size(fixedPlaces) : std::size(exponentPlaces);
            for (size_t i = 0; i < count; i++, row++) {
                // Stops before reading past the end if the script printed too few rows.
                ASSERT_LT(row, want.size());
                int n = places[i];
                // printf keeps the sign of -0.0 and of negatives rounding to
                // zero; the ECMAScript form drops it only for zero itself.
                std::string signedWant = want[row];
                // At 2 places -0.0 becomes "0.00" here, while -5e-324 stays "-0.00".
                std::string unsignedZero =
                    v == 0 && signedWant[0] == '-' ? signedWant.substr(1) : signedWant;
                ZString s;
                if (pass == 0)
                    ZFormatDoubleFixed(s, v, uint32_t(n));
                else
                    ZFormatDoubleExponential(s, v, uint32_t(n));
                ASSERT_EQ(Str(s), unsignedZero) << BitsHex(v) << " " << n;
                ASSERT_EQ(Printf(pass == 0 ? "%.*f" : "%.*e", n, v), signedWant)
                    << BitsHex(v) << " " << n;
            }
        }
    }
}

TEST(ZNumberFormat, Table) {
    ZString s;
    // The comma operator formats into s and then yields its text. Braced initializers run left to
    // right, so every row takes its text before the next one overwrites s.
    struct Case {
        std::string got, want;
    } cases[] = {
        {(ZFormatDoubleExponentialUpper(s, 150000.0, 2), Str(s)), "1.50E+05"},
        {(ZFormatDoubleExponential(s, 2e-7, 3), Str(s)), "2.000e-07"},
        {(ZFormatDoubleExponential(s, -INFINITY, 200), Str(s)), "-Infinity"},
        {(ZFormatDoubleFixed(s, NAN, 300), Str(s)), "NaN"},
        {(ZFormatDoubleFixed(s, 1e300, 0), Str(s)).substr(0, 20), "10000000000000000525"},
        {(ZFormatDoubleFixed(s, 0.1, 0x7FFFFEC0), Str(s)), ""},
        {(ZFormatDoubleExponential(s, 0.1, 0x7FFFFF01), Str(s)), ""},
        {(ZFormatUInt64(s, 18446744073709551615ull), Str(s)), "18446744073709551615"},
        {(ZFormatUInt64(s, 10000000000000000000ull), Str(s)), "10000000000000000000"},
        {(ZFormatUInt32(s, 0), Str(s)), "0"},
        {(ZFormatUInt32(s, 4294967295u), Str(s)), "4294967295"},
        {(ZFormatUInt32(s, 100), Str(s)), "100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
    // s still holds "100" from the last table row, so a null result shows that the refused call
    // resets the string instead of leaving the old text.
    ZFormatDoubleFixed(s, 0.1, 0x7FFFFEC0);
    EXPECT_TRUE(s.IsNull());
}
