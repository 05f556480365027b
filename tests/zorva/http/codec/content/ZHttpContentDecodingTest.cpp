// Content-Encoding values against bodies made by python's compressors:
// stacked codings, both "deflate" forms, "identity", unknown codings, a
// failing middle step, empty bodies, the size cap and too many codings;
// each checks the body and the rewritten label.
#include "ZHttpContentDecoding.h"
#include "../decode/ZCodecCorpus.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Runs bodies compressed by python through ZHttpDecodeContent, which undoes the listed codings
// from the last to the first. It stops at the first one it can't undo and hands back the body as
// it stands there, with the codings still on it as the remaining label. Bodies turns the script's
// records into a map by name, and the tests name both input and expected output through that map.
// The later tests cover the limit on the number of codings, decoding by id and the comparison of
// names.
const char* const kScript = R"PY(
import gzip, zlib, brotli, zstandard
x = samples[MAILS][:5000]
def raw(d):
    c = zlib.compressobj(6, zlib.DEFLATED, -15); return c.compress(d) + c.flush()
zs = lambda d: zstandard.ZstdCompressor(level=3).compress(d)
bodies = {
    'plain': x, 'gzip': gzip.compress(x), 'zlib': zlib.compress(x), 'raw': raw(x),
    'br': brotli.compress(x), 'zstd': zs(x),
    'br-then-gzip': gzip.compress(brotli.compress(x)),
    'zstd-then-deflate': zlib.compress(zs(x)),
    'broken-br-then-zstd': zs(b'\x0b\xff' + brotli.compress(x)[2:]),
    'gzip-of-empty-zstd': zs(gzip.compress(b'')),
    'gzip-1001': gzip.compress(b'y' * 1001),
    'empty': b'',
}
for name, data in bodies.items():
    rec(name, 'plain', 0, data)
)PY";

// The map is filled on the first call and lives until the program ends. It is returned by
// reference, so entries that a test adds stay there for the tests after it.
std::map<std::string, ZBytes>& Bodies() {
    static std::map<std::string, ZBytes> bodies;
    if (bodies.empty()) {
        ZCodecCorpus c;
        std::string error;
        EXPECT_TRUE(ZMakeCodecCorpus(kScript, &c, &error)) << error;
        // The records follow the prelude's seven samples, in script order.
        const char* names[] = {"plain",
                               "gzip",
                               "zlib",
                               "raw",
                               "br",
                               "zstd",
                               "br-then-gzip",
                               "zstd-then-deflate",
                               "broken-br-then-zstd",
                               "gzip-of-empty-zstd",
                               "gzip-1001",
                               "empty"};
        for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
            // The names are tied to the records by position alone: sample 7 is "plain", sample 18
            // is "empty". A body added to the script needs its name at the same place in the list,
            // or all those behind it are mislabelled.
            const std::string& s = c.samples.at(7 + i);
            bodies[names[i]] = ZBytes::FromData(s.data(), uint32_t(s.size()));
        }
    }
    return bodies;
}

// One call and its outcome: the header value, the name of the body passed in and the output limit,
// with 0 for none, then the name of the body expected back, the flag and the label that is left.
struct Case {
    const char* codings;
    const char* body;
    int64_t max;
    const char* want; // a body name
    bool decoded;
    const char* remaining;
};

TEST(ZHttpContentDecoding, UndoesTheListedCodings) {
    // With "gzip, foo, br" the br step succeeds and the unknown foo stops the work, so the plain
    // body comes back labelled "gzip, foo", though gzip itself is known. An empty body passes
    // through any of the listed codings as decoded, while a list without a single name reports
    // false.
    const Case cases[] = {
        {"gzip", "gzip", 0, "plain", true, ""},
        {"x-gzip", "gzip", 0, "plain", true, ""},
        {"GZip", "gzip", 0, "plain", true, ""},
        {"deflate", "zlib", 0, "plain", true, ""},
        {"deflate", "raw", 0, "plain", true, ""},
        {"br", "br", 0, "plain", true, ""},
        {"zstd", "zstd", 0, "plain", true, ""},
        {"identity", "plain", 0, "plain", true, ""},
        {"compress", "gzip", 0, "gzip", false, "compress"},
        {"br, gzip", "br-then-gzip", 0, "plain", true, ""},
        {" br ,\t, gzip\t", "br-then-gzip", 0, "plain", true, ""},
        {"zstd, identity, deflate", "zstd-then-deflate", 0, "plain", true, ""},
        {"gzip, br, zstd", "broken-br-then-zstd", 0, "broken-br", false, "gzip, br"},
        {"gzip, foo, br", "br", 0, "plain", false, "gzip, foo"},
        {"gzip, zstd", "gzip-of-empty-zstd", 0, "empty", true, ""},
        {"gzip", "empty", 0, "empty", true, ""},
        {"br, zstd", "empty", 0, "empty", true, ""},
        {"gzip", "gzip-1001", 1000, "gzip-1001", false, "gzip"},
        {"gzip", "gzip-1001", 1001, "y1001", true, ""},
        {"gzip", "plain", 0, "plain", false, "gzip"},
        {"", "gzip", 0, "gzip", false, ""},
        {" , ", "gzip", 0, "gzip", false, ""},
    };
    std::map<std::string, ZBytes>& b = Bodies();
    b["y1001"] = ZBytes::FromData(std::string(1001, 'y').data(), 1001);
    // What the zstd step leaves of the damaged Brotli body.
    ZBytes inner;
    // The script has no record of this intermediate body, so it is made here with the decoder's
    // own zstd step, which must succeed for the expectation to mean anything.
    ASSERT_EQ(ZHttpDecodeCoding(kZHttpCodingZstd, b["broken-br-then-zstd"], 0, &inner),
              ZDecodeStatus::Done);
    b["broken-br"] = inner;
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag alone
        // fails.
        bool decoded = !c.decoded;
        ZString remaining;
        // The names in a case must exist in the map: operator[] would quietly add an empty body
        // for a misspelt one.
        ZBytes out = ZHttpDecodeContent(c.codings, b[c.body], c.max, &decoded, &remaining);
        EXPECT_TRUE(out.Equals(b[c.want])) << c.codings << " / " << c.body;
        EXPECT_EQ(decoded, c.decoded) << c.codings << " / " << c.body;
        EXPECT_STREQ(remaining.CStr(), c.remaining) << c.codings << " / " << c.body;
    }
}

TEST(ZHttpContentDecoding, SixteenCodingsAtMost) {
    ZBytes body = Bodies()["plain"];
    std::string list;
    for (int i = 0; i < 16; i++)
        list += i ? ", identity" : "identity";
    bool decoded = false;
    ZString remaining;
    EXPECT_TRUE(ZHttpDecodeContent(list.c_str(), body, 0, &decoded, &remaining).Equals(body));
    EXPECT_TRUE(decoded);
    // The gzip body could be decoded under this label, so getting it back unchanged shows that a
    // list over the limit is not undone even in part.
    list = "gzip, " + list; // 17: left as it is
    EXPECT_TRUE(ZHttpDecodeContent(list.c_str(), Bodies()["gzip"], 0, &decoded, &remaining)
                    .Equals(Bodies()["gzip"]));
    EXPECT_FALSE(decoded);
    EXPECT_STREQ(remaining.CStr(), list.c_str());
    EXPECT_TRUE(ZHttpDecodeContent(nullptr, body, 0, &decoded).Equals(body));
    EXPECT_FALSE(decoded);
}

// ZHttpDecodeOne returns bytes without a status: an id it does not take, such as 1 or 6, and a
// negative maximum both give an empty body.
TEST(ZHttpContentDecoding, DecodeOneById) {
    std::map<std::string, ZBytes>& b = Bodies();
    EXPECT_TRUE(ZHttpDecodeOne(kZHttpCodingGzip, b["gzip"], 0).Equals(b["plain"]));
    EXPECT_TRUE(ZHttpDecodeOne(kZHttpCodingDeflate, b["zlib"], 0).Equals(b["plain"]));
    EXPECT_TRUE(ZHttpDecodeOne(kZHttpCodingDeflate, b["raw"], 0).Equals(b["plain"]));
    EXPECT_TRUE(ZHttpDecodeOne(kZHttpCodingBrotli, b["br"], 0).Equals(b["plain"]));
    EXPECT_TRUE(ZHttpDecodeOne(kZHttpCodingZstd, b["zstd"], 0).Equals(b["plain"]));
    EXPECT_EQ(ZHttpDecodeOne(1, b["gzip"], 0).Size(), 0);
    EXPECT_EQ(ZHttpDecodeOne(6, b["gzip"], 0).Size(), 0);
    EXPECT_EQ(ZHttpDecodeOne(kZHttpCodingGzip, b["gzip"], -1).Size(), 0);
    ZBytes out;
    // ZHttpDecodeCoding does give the reason, here one byte too many for the limit.
    EXPECT_EQ(ZHttpDecodeCoding(kZHttpCodingGzip, b["gzip-1001"], 1000, &out),
              ZDecodeStatus::TooLarge);
}

TEST(ZHttpContentDecoding, CodingNamesIgnoreAsciiCaseOnly) {
    // The length bounds the token, which need not end there: four bytes of "gzip, br" equal
    // "gzip". The byte 0xD2 is "R" (0x52) with the top bit set, so a comparison that folds case by
    // masking with 0x5F would wrongly take it for an "r".
    struct {
        const char* token;
        int32_t length;
        const char* name;
        bool equal;
    } cases[] = {
        {"GZIP", 4, "gzip", true},   {"gzip, br", 4, "gzip", true}, {"gzi", 3, "gzip", false},
        {"gzips", 5, "gzip", false}, {"Br", 2, "br", true},         {"b\xd2", 2, "br", false},
        {"", 0, "", true},           {nullptr, 0, "br", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZHttpCodingEquals(c.token, c.length, c.name), c.equal) << c.token << c.length;
}

} // namespace
