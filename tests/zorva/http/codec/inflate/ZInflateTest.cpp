// Hand-made DEFLATE, zlib and gzip streams, each showing one rule of the
// formats: what decodes, and what must fail rather than give wrong bytes.
#include "ZInflate.h"
#include "ZChecksum.h"
#include "ZDeflateWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The output column is compared for failing rows too, so a kBad row with "" also demands that a
// refused stream leaves no partial bytes behind.
struct Case {
    const char* name;
    ZInflateWrapper wrapper;
    Bytes input;
    ZDecodeStatus status;
    std::string output;
};

Bytes Hex(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v)
        b.push_back(uint8_t(x));
    return b;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Low byte first, as the gzip trailer stores its CRC-32 and size: 0x01020304 becomes 04 03 02 01.
// The Adler-32 of zlib is stored high byte first, so this helper does not fit it.
void Le32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b->push_back(uint8_t(v >> (8 * i)));
}

// A final fixed-code block: literals of `before`, then one match, then EOB.
Bytes FixedMatch(const std::string& before, int lengthSymbol, int distanceCode) {
    // No extra bits are written after either symbol, so the helper only suits length symbols 257
    // to 264 and 285, and distance codes 0 to 3, which carry none. Codes 30 and 31 are invalid and
    // serve for refusal.
    ZDeflateWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    // Fixed literals below 144 have 8-bit codes starting at 0x30, the others 9-bit codes starting
    // at 0x190. For example 'a' (97) is sent as 0x91.
    for (unsigned char c : before)
        c < 144 ? w.Code(0x30 + c, 8) : w.Code(0x190 + c - 144, 9);
    // Symbols 256 to 279 have 7-bit codes starting at 0, and 280 and up have 8-bit codes starting
    // at 0xc0. So 257 (length 3) is code 1 and 285 (length 258) is 0xc5.
    if (lengthSymbol < 280)
        w.Code(uint32_t(lengthSymbol - 256), 7);
    else
        w.Code(uint32_t(0xc0 + lengthSymbol - 280), 8);
    w.Code(uint32_t(distanceCode), 5);
    w.Code(0, 7);
    return w.Finish();
}

// The literal-only body "aaa" under a dynamic header with the given lengths;
// 'a' must have a code.
Bytes DynamicAaa(std::vector<uint8_t> lit, std::vector<uint8_t> dist) {
    ZDeflateWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    ZWriteDynamicHeader(&w, lit, dist);
    // The body must be coded from the same lengths the header announces, or the decoder would read
    // other symbols.
    ZCanonicalCode code(lit);
    for (int i = 0; i < 3; i++)
        code.Put(&w, 'a');
    code.Put(&w, 256);
    return w.Finish();
}

std::vector<uint8_t> LitLengths(std::initializer_list<std::pair<int, int>> set) {
    // 257 entries is the smallest literal table a header can announce, ending at end-of-block
    // (256). Symbols not listed keep length 0, meaning no code; a symbol above 256 would write
    // past the vector.
    std::vector<uint8_t> l(257);
    for (auto [sym, len] : set)
        l[size_t(sym)] = uint8_t(len);
    return l;
}

// The fields hold counts less a base: hlit 30 announces 287 literal codes where 286 is the limit,
// and hdist 30 announces 31 distance codes where 30 is.
Bytes HeaderOnly(int hlit, int hdist) {
    ZDeflateWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    w.Bits(uint32_t(hlit), 5);
    w.Bits(uint32_t(hdist), 5);
    // 15 announces all 19 code-length entries of 3 bits. The 64 zero bits that follow cover those
    // 57, so the input does not run out there.
    w.Bits(15, 4);
    w.Bits(0, 32);
    w.Bits(0, 32);
    return w.Finish();
}

// A dynamic header whose first code-length symbol is 16 (repeat previous).
Bytes RepeatFirst() {
    ZDeflateWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    // Code lengths travel in this order fixed by the format, not by symbol number, so cl is
    // indexed through it when written.
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<uint8_t> cl(19);
    // Thirteen 4-bit and six 5-bit codes fill the code space exactly (26/32 + 6/32 = 1). The
    // code-length code is therefore valid, and the repeat with nothing before it is the fault.
    for (int i = 0; i < 19; i++)
        cl[i] = i < 13 ? 4 : 5;
    w.Bits(0, 5);
    w.Bits(0, 5);
    w.Bits(15, 4);
    for (int i = 0; i < 19; i++)
        w.Bits(cl[order[i]], 3);
    ZCanonicalCode(cl).Put(&w, 16);
    // The two extra bits of symbol 16 hold the count less 3, so this asks for six repeats. The
    // zero bits after it keep the stream from simply ending here.
    w.Bits(3, 2);
    w.Bits(0, 32);
    return w.Finish();
}

Bytes Stored(const std::string& s) {
    // The first byte holds the final-block bit, type 00 and padding; then come LEN and its
    // complement, low byte first. "hello" gives 01 05 00 fa ff. LEN has 16 bits, so s must stay
    // below 65536 bytes.
    Bytes b = Hex({0x01, int(s.size() & 0xff), int(s.size() >> 8), int(~s.size() & 0xff),
                   int((~s.size() >> 8) & 0xff)});
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// A gzip member around a stored block of s, with the given flag byte and
// optional fields; crc and size can be spoiled.
Bytes Gzip(const std::string& s, int flags, uint32_t crcXor = 0, uint32_t sizeAdd = 0) {
    Bytes b = Hex({0x1f, 0x8b, 8, flags, 0, 0, 0, 0, 0, 3});
    // The optional fields must be appended in this order, which the format fixes whatever flags
    // are set. The extra field leads with its own two-byte length, here 3, while name and comment
    // end at a zero byte.
    if (flags & 4) b = Cat(b, Hex({3, 0, 'x', 'y', 'z'}));
    if (flags & 8) b = Cat(b, Hex({'n', 'a', 'm', 'e', 0}));
    if (flags & 16) b = Cat(b, Hex({'n', 'o', 't', 'e', 0}));
    // These two bytes are constants, not a checksum of the header, and the row that sets this flag
    // expects success. Decoding must therefore step over the field without verifying it.
    if (flags & 2) b = Cat(b, Hex({0xaa, 0xbb}));
    b = Cat(b, Stored(s));
    Le32(&b, ZCrc32Update(s.data(), int32_t(s.size()), 0) ^ crcXor);
    Le32(&b, uint32_t(s.size()) + sizeAdd);
    return b;
}

const ZInflateWrapper kRaw = ZInflateWrapper::Raw, kZlib = ZInflateWrapper::Zlib,
                      kGzip = ZInflateWrapper::Gzip;
const ZDecodeStatus kDone = ZDecodeStatus::Done, kBad = ZDecodeStatus::Malformed;

std::vector<Case> Cases() {
    Bytes zlibEmpty = Hex({0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    // Both members are the same, so the last eight bytes also fit the output of the first. A
    // decoder that takes its trailer from the end of the input can refuse this only by noticing
    // the bytes left between.
    Bytes twoMembers = Cat(Gzip("ab", 8), Gzip("ab", 8));
    Bytes cutTrailer = Gzip("hello", 0);
    cutTrailer.pop_back();
    // Header rows break one rule at a time: 0x7820 and 0x881c are still multiples of 31, so the
    // dictionary bit and the window size must be what refuses them. In "distance equal to the
    // output", three bytes copied from two back overlap their own output, turning "ab" into
    // "ababa".
    return {
        {"final empty stored block", kRaw, Hex({1, 0, 0, 0xff, 0xff}), kDone, ""},
        {"fixed block with only end-of-block", kRaw, Hex({3, 0}), kDone, ""},
        {"zlib of nothing", kZlib, zlibEmpty, kDone, ""},
        {"bytes after the final block ignored", kRaw, Hex({3, 0, 0xff, 0xff}), kDone, ""},
        {"stored block", kRaw, Stored("hello"), kDone, "hello"},
        {"stored NLEN not the complement", kRaw, Hex({1, 1, 0, 0xff, 0xff, 'a'}), kBad, ""},
        {"stored length past the input", kRaw, Hex({1, 5, 0, 0xfa, 0xff, 'a', 'b'}), kBad, ""},
        {"block type 3", kRaw, Hex({7, 0, 0}), kBad, ""},
        {"zlib FLG not a multiple of 31", kZlib, Hex({0x78, 0x9d, 3, 0, 0, 0, 0, 1}), kBad, ""},
        {"zlib preset dictionary", kZlib, Hex({0x78, 0x20, 0, 0, 0, 1, 3, 0, 0, 0, 0, 1}), kBad,
         ""},
        {"zlib window CINFO 8", kZlib, Hex({0x88, 0x1c, 3, 0, 0, 0, 0, 1}), kBad, ""},
        {"zlib wrong Adler-32", kZlib, Hex({0x78, 0x9c, 3, 0, 0, 0, 0, 2}), kBad, ""},
        {"HLIT 30", kRaw, HeaderOnly(30, 0), kBad, ""},
        {"HDIST 30", kRaw, HeaderOnly(0, 30), kBad, ""},
        {"code length 16 as the first symbol", kRaw, RepeatFirst(), kBad, ""},
        {"over-subscribed literal code", kRaw,
         DynamicAaa(LitLengths({{'a', 1}, {'b', 1}, {256, 1}}), {1}), kBad, ""},
        {"incomplete literal code the data stays inside", kRaw,
         DynamicAaa(LitLengths({{'a', 1}, {256, 2}}), {1}), kDone, "aaa"},
        {"no end-of-block code", kRaw, DynamicAaa(LitLengths({{'a', 1}}), {1}), kBad, ""},
        {"distance one past the output", kRaw, FixedMatch("a", 257, 1), kBad, ""},
        {"distance equal to the output", kRaw, FixedMatch("ab", 257, 1), kDone, "ababa"},
        {"distance 1, length 258", kRaw, FixedMatch("x", 285, 0), kDone, std::string(259, 'x')},
        {"distance code 30", kRaw, FixedMatch("abc", 257, 30), kBad, ""},
        {"input ends inside a block", kRaw, Hex({0x4b, 0x04}), kBad, ""},
        {"gzip with FNAME and FCOMMENT", kGzip, Gzip("hello", 8 | 16), kDone, "hello"},
        {"gzip with FEXTRA and FHCRC", kGzip, Gzip("hello", 4 | 2), kDone, "hello"},
        {"gzip reserved flag", kGzip, Gzip("hello", 32), kBad, ""},
        {"gzip wrong CRC-32", kGzip, Gzip("hello", 0, 1), kBad, ""},
        {"gzip wrong ISIZE", kGzip, Gzip("hello", 0, 0, 1), kBad, ""},
        {"gzip truncated trailer", kGzip, cutTrailer, kBad, ""},
        {"gzip of two equal members", kGzip, twoMembers, kBad, ""},
    };
}

TEST(ZInflate, HandMadeStreams) {
    for (const Case& c : Cases()) {
        ZBytes out;
        ZDecodeStatus st =
            ZInflateDecode(c.wrapper, c.input.data(), int32_t(c.input.size()), 0, &out);
        EXPECT_EQ(st, c.status) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), size_t(out.Size())),
                  c.output)
            << c.name;
        // The plain entry points agree with the status form.
        ZBytes plain = c.wrapper == kRaw ? ZInflateRaw(c.input.data(), int32_t(c.input.size()), 0)
                       : c.wrapper == kZlib
                           ? ZInflateZlib(c.input.data(), int32_t(c.input.size()), 0)
                           : ZInflateGzip(c.input.data(), int32_t(c.input.size()), 0);
        // The plain forms return no status, so for a refused stream this checks that they give
        // empty bytes.
        EXPECT_TRUE(plain.Equals(out)) << c.name;
    }
}

TEST(ZInflate, RefusesBadArguments) {
    Bytes s = Stored("abc");
    ZBytes out;
    // The stream itself is valid, so the -1 alone must cause the refusal; the table passes 0 there
    // and decodes up to 259 bytes.
    EXPECT_EQ(ZInflateDecode(kRaw, s.data(), int32_t(s.size()), -1, &out), kBad);
    EXPECT_EQ(ZInflateDecode(kRaw, nullptr, 5, 0, &out), kBad);
    EXPECT_EQ(ZInflateDecode(kRaw, s.data(), 0, 0, &out), kBad);
    EXPECT_EQ(ZInflateDecode(kRaw, s.data(), -4, 0, &out), kBad);
    EXPECT_EQ(ZInflateZlib(s.data(), 5, 0).Size(), 0);
    // The whole member is 23 bytes: 10 of header, 5 of stored block and 8 of trailer. 17 cuts it
    // two bytes into the trailer. The temporary vector lives until the full expression ends, so
    // its pointer stays valid during the call.
    EXPECT_EQ(ZInflateGzip(Gzip("", 0).data(), 17, 0).Size(), 0);
}

// A gzip member that never holds a zero byte leaves FNAME unterminated.
TEST(ZInflate, GzipNameMustEndBeforeTheTrailer) {
    Bytes b = Hex({0x1f, 0x8b, 8, 8, 0, 0, 0, 0, 0, 3});
    // With 30 bytes in all, the last eight stand where a trailer would be and twelve are left for
    // the name, none of them zero.
    for (int i = 0; i < 20; i++)
        b.push_back('n');
    ZBytes out;
    EXPECT_EQ(ZInflateDecode(kGzip, b.data(), int32_t(b.size()), 0, &out), kBad);
}

} // namespace
