// UTF-8/UTF-16 primitives, checked against python3's codecs.
#include "ZUtf.h"
#include "ZString.h"
#include "ZWString.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZTestSupport.h"

namespace {

using Records = std::vector<std::string>;

// The value goes out in the host's byte order while the script unpacks '<I', so the two agree on a
// little-endian host.
void PutU32(std::string* out, uint32_t v) {
    out->append(reinterpret_cast<const char*>(&v), 4);
}

// A length prefix rather than a separator lets records hold NULs and newlines or be empty. "AB" is
// packed as 02 00 00 00 41 42.
std::string Pack(const Records& recs) {
    std::string blob;
    for (const std::string& r : recs) {
        PutU32(&blob, static_cast<uint32_t>(r.size()));
        blob += r;
    }
    return blob;
}

// Runs `body` (a python expression over bytes `b` giving a str) on every
// record and returns the code points of each result.
std::vector<std::u32string> PythonDecode(const Records& recs, const std::string& body) {
    // One python process handles the whole batch. The result is framed like the input, except that
    // its prefix counts code points, hence len(s) // 4. The surrogatepass handler keeps a lone
    // surrogate in a result from raising.
    std::string script = "import sys, struct\n"
                         "d = sys.stdin.buffer.read(); i = 0; out = []\n"
                         "while i < len(d):\n"
                         "    n, = struct.unpack_from('<I', d, i); b = d[i+4:i+4+n]; i += 4 + n\n"
                         "    s = (" +
                         body +
                         ").encode('utf-32-le', 'surrogatepass')\n"
                         "    out.append(struct.pack('<I', len(s) // 4) + s)\n"
                         "sys.stdout.buffer.write(b''.join(out))\n";
    // Starting at a nonzero value makes the check below fail if the call leaves rc untouched.
    int rc = -1;
    std::string out = ztest::RunPython(script, Pack(recs), &rc);
    // The fatal ASSERT macros need a void function, so this only records the failure. Callers must
    // compare the number of results with the number of records before indexing.
    EXPECT_EQ(rc, 0);
    std::vector<std::u32string> result;
    size_t i = 0;
    // Each frame is a four-byte count and then four bytes per code point, so a result of two code
    // points moves i by 12.
    while (i + 4 <= out.size()) {
        uint32_t n;
        std::memcpy(&n, out.data() + i, 4);
        std::u32string s(n, 0);
        std::memcpy(s.data(), out.data() + i + 4, n * 4);
        result.push_back(s);
        i += 4 + n * 4;
    }
    return result;
}

// Decodes with DecodeReplacing step by step.
std::u32string ReplacingDecode(const std::string& b) {
    std::u32string s;
    int32_t i = 0, n = static_cast<int32_t>(b.size());
    while (i < n) {
        uint32_t cp;
        // Passing only the bytes that remain lets the decoder see a sequence cut off at the end as
        // incomplete.
        int32_t used = ZUtf::DecodeReplacing(b.data() + i, n - i, &cp);
        EXPECT_GT(used, 0);
        // EXPECT_GT does not stop the function, so this break prevents an endless loop when no
        // byte is consumed.
        if (used <= 0) break;
        s += static_cast<char32_t>(cp);
        i += used;
    }
    return s;
}

std::u32string Utf16ToCodePoints(const std::vector<uint16_t>& u) {
    std::u32string s;
    for (size_t i = 0; i < u.size(); i++) {
        uint32_t c = u[i];
        // D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i skips the low half.
        // An unpaired surrogate is copied unchanged, so one that the converter lets through shows
        // up as a mismatch with the reference.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
            u[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
        s += static_cast<char32_t>(c);
    }
    return s;
}

std::u32string WideDecode(const std::string& b) {
    // UTF-8 never yields more UTF-16 units than it has bytes: four bytes become at most two units,
    // and a bad byte becomes one. The extra element keeps the buffer non-empty for empty input.
    std::vector<uint16_t> w(b.size() + 1);
    w.resize(ZUtf::Utf8ToWideInto(w.data(), b.data(), static_cast<int32_t>(b.size())));
    return Utf16ToCodePoints(w);
}

// Every byte value that sits on a boundary of the well-formedness table.
const uint8_t kBoundaryBytes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                  0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                  0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFE, 0xFF};

// The 28 boundary bytes stand in for all 256 in the longer sequences: 256 + 65536 + 28^3 + 28^4
// makes 702400 records, whereas all 3-byte sequences alone would be over 16 million.
Records AllShortSequences() {
    Records recs;
    for (int a = 0; a < 256; a++)
        recs.push_back(std::string(1, char(a)));
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++)
            recs.push_back({char(a), char(b)});
    for (uint8_t a : kBoundaryBytes)
        for (uint8_t b : kBoundaryBytes)
            for (uint8_t c : kBoundaryBytes) {
                recs.push_back({char(a), char(b), char(c)});
                for (uint8_t d : kBoundaryBytes)
                    recs.push_back({char(a), char(b), char(c), char(d)});
            }
    return recs;
}

} // namespace

// All 1- and 2-byte sequences and every 3- and 4-byte combination of the
// boundary bytes: maximal-subpart replacement, strict validity and the
// conversion to UTF-16 all agree with python3's decoder.
TEST(ZUtf, ShortSequencesMatchPython) {
    Records recs = AllShortSequences();
    std::vector<std::u32string> ref = PythonDecode(recs, "b.decode('utf-8', 'replace')");
    // Validity is judged only up to the first NUL, because IsValidUtf8 stops there. The 'replace'
    // and 'ignore' decodings are equal exactly when python found nothing to replace.
    std::vector<std::u32string> strict =
        PythonDecode(recs, "'1' if (lambda x: (x.decode('utf-8', 'replace') == x.decode('utf-8', "
                           "'ignore')))(b.split(b'\\0')[0]) else '0'");
    ASSERT_EQ(ref.size(), recs.size());
    ASSERT_EQ(strict.size(), recs.size());
    int failures = 0;
    // Stopping after ten failures keeps one broken rule from flooding the log with thousands of
    // records.
    for (size_t i = 0; i < recs.size() && failures < 10; i++) {
        const std::string& b = recs[i];
        int32_t n = static_cast<int32_t>(b.size());
        bool ok = ReplacingDecode(b) == ref[i];
        ok &= ZUtf::IsValidUtf8(b.data(), n) == (strict[i] == U"1");
        // The wide conversion stops at NUL, so the reference is cut there too. Without a NUL, find
        // returns npos and substr keeps the whole string.
        std::u32string beforeNul = ref[i].substr(0, ref[i].find(U'\0'));
        ok &= WideDecode(b) == beforeNul;
        uint32_t cp = 0;
        int32_t len = ZUtf::DecodeStrict(b.data(), n, &cp);
        // U+FFFD can serve as the sign of ill-formed input here because no record spells it out:
        // its encoding EF BF BD needs BD, which is not a boundary byte.
        bool wholeValid = ref[i].find(U'\uFFFD') == std::u32string::npos;
        // DecodeStrict is checked in two cases: a record that is exactly one valid character must
        // be consumed whole, and one whose first character was replaced must return 0. Other
        // records, such as two valid characters, are left to the checks above.
        if (wholeValid && ref[i].size() == 1) ok &= len == n && cp == ref[i][0];
        if (!wholeValid && ref[i][0] == U'\uFFFD') ok &= len == 0;
        if (!ok) {
            ADD_FAILURE() << "bytes "
                          << ztest::ToHex(reinterpret_cast<const uint8_t*>(b.data()), b.size());
            failures++;
        }
    }
}

// Random text with ASCII runs of every length around the 16-byte blocks.
TEST(ZUtf, RandomTextMatchesPython) {
    // The fixed seed lets a failing record index be reproduced.
    std::mt19937 rng(20261214);
    Records recs;
    for (int r = 0; r < 3000; r++) {
        std::string s;
        int parts = rng() % 12;
        for (int p = 0; p < parts; p++) {
            if (rng() % 2) {
                // Runs are 0 to 39 letters long and follow parts of varying length, so they begin
                // and end at many offsets relative to a 16-byte block.
                s.append(rng() % 40, char('a' + rng() % 26));
            } else {
                // Up to five bytes from 80 to FF are mostly ill-formed. The valid three- and
                // four-byte characters sometimes added after them check that decoding picks up
                // again at the right byte.
                int k = rng() % 6;
                for (int j = 0; j < k; j++)
                    s += char(0x80 + rng() % 128);
                if (rng() % 4 == 0) s += "\xE4\xB8\xAD\xF0\x9F\x98\x80";
            }
        }
        recs.push_back(s);
    }
    std::vector<std::u32string> ref = PythonDecode(recs, "b.decode('utf-8', 'replace')");
    ASSERT_EQ(ref.size(), recs.size());
    for (size_t i = 0; i < recs.size(); i++) {
        // No record contains a NUL, so the whole reference is compared, unlike in the
        // short-sequence test.
        ASSERT_EQ(WideDecode(recs[i]), ref[i]) << i;
        ASSERT_EQ(ZUtf::IsValidUtf8(recs[i].data(), int32_t(recs[i].size())),
                  ref[i].find(U'\uFFFD') == std::u32string::npos)
            << i;
    }
}

// Validation agrees with the sequence-by-sequence path on random joins of
// valid and broken 2- to 4-byte sequences at every offset and at the end.
TEST(ZUtf, ValidationMatchesTheSequencePath) {
    // The order matters: the first 13 pieces are well-formed and the last ten are not, and the
    // picker below draws from rng() % 13 to favour valid ones. A new valid piece belongs in the
    // first group, with that 13 raised to match.
    const std::vector<std::string> pieces = {"a",
                                             "plain text ",
                                             "\xC2\x80",
                                             "\xDF\xBF",
                                             "\xC3\xA9",
                                             "\xE1\x80\x80",
                                             "\xEF\xBF\xBF",
                                             "\xE4\xB8\xAD",
                                             "\xEC\x9F\xBF",
                                             "\xEE\x80\x80",
                                             "\xE0\xA0\x80",
                                             "\xED\x9F\xBF",
                                             "\xF0\x9F\x98\x80",
                                             "\xED\xA0\x80",
                                             "\xE0\x80\x80",
                                             "\xC0\x80",
                                             "\xC1\xBF",
                                             "\xE4\xB8",
                                             "\xC3",
                                             "\x80",
                                             "\xE4\x41\x80",
                                             "\xC3\xC3",
                                             "\xF4\x90\x80\x80"};
    // The reference walks one sequence at a time and, like IsValidUtf8, accepts the text as soon
    // as it meets a NUL. SequenceLength gives 0 for a sequence that is broken or cut short by the
    // end.
    auto plain = [](const std::string& t) {
        for (size_t i = 0; i < t.size();) {
            if (t[i] == 0) return true;
            int32_t n = ZUtf::SequenceLength(t.data() + i, int32_t(t.size() - i));
            if (n == 0) return false;
            i += size_t(n);
        }
        return true;
    };
    std::mt19937 rng(48);
    for (int r = 0; r < 20000; r++) {
        std::string t;
        int parts = 1 + rng() % 10;
        for (int p = 0; p < parts; p++) {
            // Mostly valid pieces, so that a broken one is often the last.
            size_t k = rng() % 3 ? rng() % 13 : rng() % pieces.size();
            t += pieces[k];
        }
        // The expected value comes from the joined text, not from the pieces, since two broken
        // pieces can form a valid character: E4 B8 followed by 80 is well-formed.
        ASSERT_EQ(ZUtf::IsValidUtf8(t.data(), int32_t(t.size())), plain(t))
            << ztest::ToHex(reinterpret_cast<const uint8_t*>(t.data()), t.size());
    }
}

// UTF-16 to UTF-8 with unpaired surrogates, against python's surrogatepass
// decoding with lone surrogates replaced.
TEST(ZUtf, WideToUtf8MatchesPython) {
    std::mt19937 rng(7);
    // These are the values on either side of each change in UTF-8 length and the ends of the
    // surrogate ranges. There is no 0 among them, as the conversion would stop there.
    const uint16_t kUnits[] = {'A',    'z',    0x7F,   0x80,   0x7FF,  0x800,  0x4E2D,
                               0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
    Records recs;
    std::vector<std::vector<uint16_t>> inputs;
    for (int r = 0; r < 3000; r++) {
        std::vector<uint16_t> u;
        int n = rng() % 48;
        // Two thirds of the units are letters, which gives ASCII runs between the special values.
        // Neighbouring special values may happen to form a real surrogate pair.
        for (int j = 0; j < n; j++)
            u.push_back(rng() % 3 ? uint16_t('a' + rng() % 26) : kUnits[rng() % std::size(kUnits)]);
        inputs.push_back(u);
        recs.push_back(std::string(reinterpret_cast<const char*>(u.data()), u.size() * 2));
    }
    // The surrogatepass handler joins real pairs and keeps lone halves, which the expression then
    // turns into one U+FFFD each.
    std::vector<std::u32string> ref =
        PythonDecode(recs, "''.join('\\ufffd' if 0xD800 <= ord(c) <= 0xDFFF else c for c in "
                           "b.decode('utf-16-le', 'surrogatepass'))");
    ASSERT_EQ(ref.size(), recs.size());
    for (size_t i = 0; i < inputs.size(); i++) {
        const std::vector<uint16_t>& u = inputs[i];
        int32_t count = static_cast<int32_t>(u.size());
        int64_t bound = ZUtf::WideToUtf8Bound(u.data(), count);
        // The 16 bytes beyond the bound let a result that slightly exceeds it reach the length
        // check below instead of running off the buffer.
        std::string out(size_t(bound) + 16, '\0');
        out.resize(ZUtf::WideToUtf8Into(out.data(), u.data(), count));
        ASSERT_LE(int64_t(out.size()), bound);
        ASSERT_EQ(ReplacingDecode(out), ref[i]) << i;
        // This check is needed besides the comparison, because ReplacingDecode reads a stray bad
        // byte and a properly encoded U+FFFD as the same code point.
        ASSERT_TRUE(ZUtf::IsValidUtf8(out.data(), int32_t(out.size())));
    }
}

TEST(ZUtf, EdgeCases) {
    // Unpaired high surrogate before a letter.
    const uint16_t lone[] = {0xD83D, 'x', 0};
    char buf[16];
    // The count of 3 includes the 0 unit, where the conversion stops, so only the replacement
    // character and the letter come out.
    int32_t n = ZUtf::WideToUtf8Into(buf, lone, 3);
    EXPECT_EQ(std::string(buf, n), "\xEF\xBF\xBDx");

    uint16_t w[8];
    EXPECT_EQ(ZUtf::Utf8ToWideInto(w, "\xF0\x9F\x98\x80", 4), 2);
    EXPECT_EQ(w[0], 0xD83D);
    EXPECT_EQ(w[1], 0xDE00);
    // After E0 the second byte must be at least A0, so 80 cannot continue it and each of the three
    // bytes is replaced separately.
    ASSERT_EQ(ZUtf::Utf8ToWideInto(w, "\xE0\x80\x80", 3), 3);
    EXPECT_EQ(w[0], 0xFFFD);
    EXPECT_EQ(w[2], 0xFFFD);

    uint32_t cp;
    // E1 80 is a correct beginning, so both bytes share one replacement and 41 is left for the
    // next call. F4 90 would already exceed 10FFFF, so there only the lead is consumed.
    EXPECT_EQ(ZUtf::DecodeReplacing("\xE1\x80\x41", 3, &cp), 2);
    EXPECT_EQ(cp, 0xFFFDu);
    EXPECT_EQ(ZUtf::DecodeReplacing("\xF4\x90\x80\x80", 4, &cp), 1);
    // Validation ends at the NUL, so the FF behind it is not seen although the length covers it.
    EXPECT_TRUE(ZUtf::IsValidUtf8("abc\0\xFF", 5));
    EXPECT_FALSE(ZUtf::IsValidUtf8("abc\xFF", 4));

    // The nonzero fill makes the check on enc[0] meaningful: a rejected code point must overwrite
    // the first byte with 0.
    char enc[4] = {1, 1, 1, 1};
    EXPECT_EQ(ZUtf::EncodeCodePoint(0xD800, enc), 0);
    EXPECT_EQ(enc[0], 0);
    EXPECT_EQ(ZUtf::EncodeCodePoint(0x110000, enc), 0);
    EXPECT_EQ(ZUtf::EncodeCodePoint(0x10FFFF, enc), 4);
    EXPECT_EQ(std::string(enc, 4), "\xF4\x8F\xBF\xBF");
    EXPECT_EQ(ZUtf::EncodeCodePoint('A', nullptr), 0);
}

// The renderer's lenient decoder accepts leads up to F7 when the value
// fits the length, and replaces one byte otherwise.
TEST(ZUtf, LenientDecoder) {
    // Truncated input shows the difference from DecodeReplacing: E4 B8 uses one byte here, while
    // the other decoder consumes such a correct beginning as a whole.
    struct Case {
        const char* bytes;
        int32_t len, used;
        uint32_t cp;
    } cases[] = {
        {"A", 1, 1, 'A'},
        {"\xC3\xA9", 2, 2, 0xE9},
        {"\xC0\x80", 2, 1, 0xFFFD}, // overlong
        {"\xE4\xB8\xAD", 3, 3, 0x4E2D},
        {"\xED\xA0\x80", 3, 1, 0xFFFD}, // surrogate
        {"\xF0\x9F\x98\x80", 4, 4, 0x1F600},
        {"\xF4\x90\x80\x80", 4, 1, 0xFFFD}, // above 10FFFF
        {"\xE4\xB8", 2, 1, 0xFFFD},         // cut short
        {"\x80", 1, 1, 0xFFFD},
    };
    for (const Case& c : cases) {
        uint32_t cp = 0;
        EXPECT_EQ(ZUtf::DecodeCodePoint(c.bytes, c.len, &cp), c.used) << c.bytes;
        EXPECT_EQ(cp, c.cp) << c.bytes;
    }
    // The starting value 7 shows that null input sets the output to 0 rather than leaving it
    // alone.
    uint32_t cp = 7;
    EXPECT_EQ(ZUtf::DecodeCodePoint(nullptr, 3, &cp), 0);
    EXPECT_EQ(cp, 0u);
}

// Blocks never cross a page: text ending right before an unreadable page
// is scanned without a fault, and the count stops short of the page end.
TEST(ZUtf, AsciiRunStaysInsidePages) {
    // Three pages' worth of bytes leave room for two whole aligned pages wherever the vector
    // begins, since rounding up skips at most 4095 bytes.
    std::vector<char> page(8192 + 4096);
    char* base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(page.data()) + 4095) &
                                         ~uintptr_t(4095));
    std::memset(base, 'a', 4096);
    // From 26 down to 1 bytes remain before the page end. The count is a multiple of 8 and may
    // fall short of the real run: from 4070 it can be at most 24, so a caller has to handle the
    // remaining bytes itself.
    for (int32_t start = 4070; start < 4096; start++) {
        int32_t n = ZUtf::AsciiRunLength(base, start, 4096);
        EXPECT_LE(start + n, 4096);
        EXPECT_EQ(n % 8, 0);
    }
    base[37] = '\0';
    // Only an upper limit is checked, because the count moves in whole steps and need not reach
    // the byte at 37. It must not include that byte, whether it is a NUL or, below, the lowest
    // non-ASCII value.
    EXPECT_LT(ZUtf::AsciiRunLength(base, 0, 4096), 38);
    base[37] = char(0x80);
    EXPECT_LT(ZUtf::AsciiRunLength(base, 0, 4096), 38);
}

// The string forms: whole-string conversions through ZString and ZWString.
TEST(ZUtf, StringConversions) {
    auto units = [](const ZWString& w) {
        return std::vector<uint16_t>(w.CStr(), w.CStr() + w.Length());
    };
    ZString text = ZString::FromCString("Grüße, 世界 \xF0\x9F\x98\x80!");
    ZWString wide;
    ZUtf::Utf8ToWide(wide, text.CStr(), text.Length());
    std::u16string want = u"Grüße, 世界 \U0001F600!";
    EXPECT_EQ(units(wide), std::vector<uint16_t>(want.begin(), want.end()));
    ZString back;
    // WideToUtf8 takes its length in bytes, hence the factor of 2, while CStr and Length of the
    // wide string work in units.
    ZUtf::WideToUtf8(back, wide.CStr(), wide.Length() * 2);
    EXPECT_TRUE(back.Equals(text));

    // Conversions stop at NUL and at a 0 unit; ill-formed input is replaced.
    ZUtf::Utf8ToWide(wide, "ab\0cd", 5);
    EXPECT_EQ(wide.Length(), 2);
    ZUtf::Utf8ToWide(wide, "\xE0\x80\x80", 3);
    EXPECT_EQ(units(wide), std::vector<uint16_t>({0xFFFD, 0xFFFD, 0xFFFD}));
    const uint16_t lone[] = {'a', 0xDC00, 'b', 0, 'c'};
    // The sizeof gives 10 bytes for five units. The 0 unit ends the conversion, so 'c' does not
    // appear.
    ZUtf::WideToUtf8(back, lone, sizeof lone);
    // The literal is split because a hex escape takes every hex digit after it, and 'b' would
    // otherwise become part of \xBD.
    EXPECT_STREQ(back.CStr(), "a\xEF\xBF\xBD"
                              "b");

    // Nothing to convert gives the empty string.
    ZUtf::WideToUtf8(back, lone, 1);
    // One byte is less than a whole unit, so nothing is converted. The target still held the
    // previous result, which shows that it is emptied rather than kept.
    EXPECT_TRUE(back.IsNull());
    ZUtf::WideToUtf8(back, nullptr, 8);
    EXPECT_TRUE(back.IsNull());
    ZUtf::Utf8ToWide(wide, nullptr, 3);
    EXPECT_TRUE(wide.IsNull());
    ZUtf::Utf8ToWide(wide, "\0x", 2);
    EXPECT_TRUE(wide.IsNull());
}
