// Record protection: the edge cases of sealing and opening, and random
// records of all three suites against python's cryptography (AESGCM,
// ChaCha20Poly1305), with padding and lengths around the limits.
#include "ZTls13Record.h"

#include "ZTestSupport.h"
#include "ZTlsTestData.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

using ztest::FromHex;
using ztest::TlsBytes;
using ztest::ToHex;

// AES-128-GCM, AES-256-GCM and ChaCha20-Poly1305, by their TLS 1.3 suite numbers.
const uint16_t kSuites[] = {0x1301, 0x1302, 0x1303};

// Seeded, so each run uses the same bytes. The key has the 32 bytes that the longest suites need;
// for 0x1301 the Python reference cuts it to the first 16.
struct Keys {
    TlsBytes key = ztest::SeededBytes(1, 32);
    TlsBytes iv = ztest::SeededBytes(2, 12);
};

// The nonce is the 12-byte IV with the sequence number XORed, big-endian, into its last 8 bytes.
// Sequence 1 therefore touches only index 11.
TEST(ZTls13Record, NonceOfSequenceOneDiffersInTheLastByte) {
    Keys k;
    uint8_t nonce[12];
    ZTls13::RecordNonce(k.iv.data(), 1, nonce);
    TlsBytes expected = k.iv;
    expected[11] ^= 1;
    EXPECT_EQ(ToHex(nonce, 12), ToHex(expected));
    // Each byte of this sequence number has its own value, so a wrong byte order or offset shows.
    // Bytes 01 to 08 land on indexes 4 to 11: index 4 is XORed with 1 and index 11 with 8, which
    // is i - 3, while the first four IV bytes stay.
    ZTls13::RecordNonce(k.iv.data(), 0x0102030405060708ull, nonce);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(nonce[i], k.iv[size_t(i)]);
    for (int i = 4; i < 12; i++)
        EXPECT_EQ(nonce[i], k.iv[size_t(i)] ^ (i - 3)) << i;
}

TEST(ZTls13Record, SealLengths) {
    Keys k;
    // One byte more than the 16384 a record may carry, so that the same buffer also serves the
    // refused case.
    TlsBytes content(16385, 0x41), out(16500);
    for (uint16_t suite : kSuites) {
        int32_t length = 0;
        const uint8_t closeNotify[2] = {1, 0};
        ASSERT_TRUE(ZTls13::SealBySuite(suite, k.key.data(), k.iv.data(), 0, 21, closeNotify, 2,
                                        out.data(), &length));
        // Header 5, content 2, type byte 1 and tag 16 make 24. The header's length field leaves
        // out the header itself: 19 = 0x13.
        EXPECT_EQ(length, 24);
        EXPECT_EQ(ToHex(out.data(), 5), "1703030013");
        ASSERT_TRUE(ZTls13::SealBySuite(suite, k.key.data(), k.iv.data(), 0, 23, content.data(),
                                        16384, out.data(), &length));
        // 16384 + 1 + 16 = 16401 = 0x4011 behind the header, 16406 with it.
        EXPECT_EQ(length, 16406);
        EXPECT_EQ(ToHex(out.data(), 5), "1703034011");
        EXPECT_FALSE(ZTls13::SealBySuite(suite, k.key.data(), k.iv.data(), 0, 23, content.data(),
                                         16385, out.data(), &length));
        // Empty content is allowed, and its pointer may then be null. What remains is 5 + 1 + 16 =
        // 22 bytes, the shortest possible record.
        ASSERT_TRUE(ZTls13::SealBySuite(suite, k.key.data(), k.iv.data(), 0, 23, nullptr, 0,
                                        out.data(), &length));
        EXPECT_EQ(length, 22);
    }
    int32_t length = 0;
    // 24 bytes is a valid AES key size, but no TLS 1.3 suite uses it, so the sealer has to refuse
    // it.
    EXPECT_FALSE(ZTls13::SealAesGcm(k.key.data(), 24, k.iv.data(), 0, 23, content.data(), 1,
                                    out.data(), &length));
}

// Content already placed behind the header seals in place.
TEST(ZTls13Record, SealsContentPlacedInTheOutput) {
    Keys k;
    // 1022 = 1000 of content + 5 header + 1 type + 16 tag.
    TlsBytes content = ztest::SeededBytes(3, 1000), a(1022), b(1022);
    int32_t la = 0, lb = 0;
    ASSERT_TRUE(
        ZTls13::SealChaCha(k.key.data(), k.iv.data(), 9, 23, content.data(), 1000, a.data(), &la));
    // Offset 5 is where the ciphertext will start, so input and output coincide exactly. The
    // sealer must not write the header, type or tag over content it has yet to read.
    std::copy(content.begin(), content.end(), b.begin() + 5);
    ASSERT_TRUE(
        ZTls13::SealChaCha(k.key.data(), k.iv.data(), 9, 23, b.data() + 5, 1000, b.data(), &lb));
    EXPECT_EQ(ToHex(a), ToHex(b));
    // And opens in place.
    uint8_t type = 0;
    int32_t length = 0;
    // The plaintext goes to the place of its own ciphertext, so the tag has to be computed over
    // the ciphertext before that is overwritten.
    ASSERT_TRUE(ZTls13::OpenChaCha(k.key.data(), k.iv.data(), 9, b.data(), lb, b.data() + 5,
                                   &length, &type));
    EXPECT_EQ(length, 1000);
    EXPECT_EQ(ToHex(b.data() + 5, 1000), ToHex(content));
}

// A record whose inner plaintext is exactly `inner` (type and padding
// included): the sealer appends the type byte, so the last byte of `inner`
// goes in as the "type".
TlsBytes SealInner(uint16_t suite, const Keys& k, uint64_t sequence, const TlsBytes& inner) {
    // `inner` already counts the type byte, so only the header (5) and tag (16) are added. It must
    // not be empty, since its last byte is split off. For {'x', 20, 0} the sealer gets content
    // 'x', 20 and type 0; an opener then skips the 0 as padding and finds type 20. An empty result
    // means that sealing failed.
    TlsBytes record(inner.size() + 21);
    int32_t length = 0;
    if (!ZTls13::SealBySuite(suite, k.key.data(), k.iv.data(), sequence, inner.back(), inner.data(),
                             int32_t(inner.size() - 1), record.data(), &length))
        return {};
    record.resize(size_t(length));
    return record;
}

TEST(ZTls13Record, OpenStripsPaddingAndChecksTheType) {
    Keys k;
    for (uint16_t suite : kSuites) {
        // Content "hi", type 23, then 100 zero bytes of padding.
        TlsBytes inner = {'h', 'i', 23};
        inner.resize(103, 0);
        TlsBytes record = SealInner(suite, k, 4, inner);
        ASSERT_FALSE(record.empty());
        uint8_t out[200], type = 0;
        int32_t length = -1;
        ASSERT_TRUE(ZTls13::OpenBySuite(suite, k.key.data(), k.iv.data(), 4, record.data(),
                                        int32_t(record.size()), out, &length, &type));
        // Going back from the end, the opener skips 100 zeros, takes 23 as the type and leaves the
        // two bytes before it as content.
        EXPECT_EQ(length, 2);
        EXPECT_EQ(type, 23);

        // These records are sealed correctly, so their tags match and only the check of the inner
        // plaintext can refuse them. Types 20 and 24 are not allowed inside a protected record,
        // and a plaintext of zeros has no type byte at all.
        struct Row {
            const char* name;
            TlsBytes inner;
        } bad[] = {
            {"inner type 20", {'x', 20, 0}},
            {"all zeros", {0, 0, 0, 0}},
            {"inner type 24", {'x', 24, 0}},
        };
        for (const Row& row : bad) {
            TlsBytes sealed = SealInner(suite, k, 4, row.inner);
            ASSERT_FALSE(sealed.empty());
            EXPECT_FALSE(ZTls13::OpenBySuite(suite, k.key.data(), k.iv.data(), 4, sealed.data(),
                                             int32_t(sealed.size()), out, &length, &type))
                << row.name;
        }
    }
}

TEST(ZTls13Record, OpenRefusesBadFraming) {
    Keys k;
    TlsBytes content(16384, 7), record(16406), out(16700);
    int32_t length = 0;
    uint8_t type = 0;
    // The untouched record has to open first; otherwise the refusals below could have some other
    // cause than the one change made to each copy.
    ASSERT_TRUE(ZTls13::SealAes128(k.key.data(), k.iv.data(), 0, 23, content.data(), 16384,
                                   record.data(), &length));
    ASSERT_TRUE(ZTls13::OpenAes128(k.key.data(), k.iv.data(), 0, record.data(), length, out.data(),
                                   &length, &type));
    EXPECT_EQ(length, 16384);

    // The limit behind the header is 16384 + 256 = 16640. 0x4101 is 16641, one above it, and the
    // buffer really has that many bytes plus 5, so the length does not contradict the data.
    TlsBytes big(16646, 0); // header length 16641
    big[0] = 23, big[1] = 3, big[2] = 3, big[3] = 0x41, big[4] = 0x01;
    TlsBytes wrongType = record;
    // A protected record shows type 23 outside whatever it carries; 22 would be a plain handshake
    // record.
    wrongType[0] = 22;
    TlsBytes wrongLength = record;
    // Turns 0x4011 into 0x4010: the header announces 16400 bytes while 16401 follow.
    wrongLength[4] ^= 1;
    TlsBytes tampered = record;
    // Byte 100 lies in the ciphertext and the header stays valid, so only the tag can reveal the
    // change.
    tampered[100] ^= 0x80;
    // The length stands apart from the bytes so that a row can pass a record cut short: 21 is one
    // less than the smallest record, 5 + 1 + 16.
    struct Row {
        const char* name;
        const TlsBytes* record;
        int32_t length;
    } rows[] = {
        {"header length 16641", &big, 16646},
        {"outer type 22", &wrongType, 16406},
        {"header length off by one", &wrongLength, 16406},
        {"shorter than 22 bytes", &record, 21},
        {"ciphertext changed", &tampered, 16406},
    };
    // The changed ciphertext has to stay the last row, because the checks after the loop look at
    // what that row left in `out`.
    for (const Row& row : rows) {
        // A filler other than zero, so that zeros found afterwards must have been written by the
        // opener.
        std::fill(out.begin(), out.end(), 0xEE);
        EXPECT_FALSE(ZTls13::OpenAes128(k.key.data(), k.iv.data(), 0, row.record->data(),
                                        row.length, out.data(), &length, &type))
            << row.name;
    }
    // A failed tag check leaves no plaintext behind.
    EXPECT_EQ(out[0], 0);
    // The last content byte: the wipe has to cover the whole plaintext, not just its start.
    EXPECT_EQ(out[16383], 0);
}

// Builds each record independently of the code under test: the sequence number is widened to 12
// bytes and XORed with the IV, the plaintext is content, type and zero padding, and the 5-byte
// header is the associated data. Cases come in as a JSON list and records go out as hex in the
// same order. It enforces no length limit, so it can also make records that are too long.
const char kReference[] = R"PY(
import json, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM, ChaCha20Poly1305

def aead(suite, key):
    return ChaCha20Poly1305(key) if suite == 0x1303 else AESGCM(key[:16] if suite == 0x1301 else key)

out = []
for c in json.load(sys.stdin):
    key, iv = bytes.fromhex(c["key"]), bytes.fromhex(c["iv"])
    nonce = bytes(a ^ b for a, b in zip(iv, c["seq"].to_bytes(12, "big")))
    inner = bytes.fromhex(c["content"]) + bytes([c["type"]]) + bytes(c["padding"])
    header = bytes([23, 3, 3]) + (len(inner) + 16).to_bytes(2, "big")
    record = header + aead(c["suite"], key).encrypt(nonce, inner, header)
    out.append(record.hex())
print(json.dumps(out))
)PY";

// `padding` counts the zero bytes behind the type byte.
struct RecordCase {
    uint16_t suite;
    uint64_t sequence;
    uint8_t type;
    TlsBytes content;
    int32_t padding;
};

TEST(ZTls13Record, MatchesPythonOnAllSuites) {
    Keys k;
    std::vector<RecordCase> cases;
    // Paired by index with `paddings`. 15, 16 and 17 lie around the AES block size; 16383 and
    // 16384 are at the top of the content range. The last pair gives 16384 + 1 + 239 + 16 = 16640.
    const int32_t lengths[] = {0, 1, 15, 16, 17, 1000, 16383, 16384};
    const int32_t paddings[] = {0, 0, 0, 1, 255, 0, 1, 239};
    uint32_t seed = 100;
    for (uint16_t suite : kSuites)
        for (size_t i = 0; i < std::size(lengths); i++) {
            // Every third seed gives sequence 0, the others a product that wraps at 64 bits and so
            // also fills the upper bytes of the nonce. The types go round 21, 22 and 23: seed 100
            // gives 100 % 3 = 1 and type 22.
            uint64_t sequence = seed % 3 == 0 ? 0 : uint64_t(seed) * 0x9E3779B97F4A7C15ull;
            cases.push_back({suite, sequence, uint8_t(21 + seed % 3),
                             ztest::SeededBytes(seed, size_t(lengths[i])), paddings[i]});
            seed++;
        }
    nlohmann::json input = nlohmann::json::array();
    for (const RecordCase& c : cases)
        input.push_back({{"suite", c.suite},
                         {"key", ToHex(k.key)},
                         {"iv", ToHex(k.iv)},
                         {"seq", c.sequence},
                         {"type", c.type},
                         {"content", ToHex(c.content)},
                         {"padding", c.padding}});
    int exitCode = -1;
    std::string output = ztest::RunPython(kReference, input.dump(), &exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    nlohmann::json records = nlohmann::json::parse(output);
    // Records are matched to cases by position alone, so a count that differs would make the loop
    // below meaningless.
    ASSERT_EQ(records.size(), cases.size());

    TlsBytes out(16700), sealed(16700);
    for (size_t i = 0; i < cases.size(); i++) {
        const RecordCase& c = cases[i];
        TlsBytes theirs = FromHex(records[i].get<std::string>());
        uint8_t type = 0;
        int32_t length = -1;
        // 16384 bytes with 239 bytes of padding make the largest record
        // allowed: 16640 bytes behind the header.
        ASSERT_TRUE(ZTls13::OpenBySuite(c.suite, k.key.data(), k.iv.data(), c.sequence,
                                        theirs.data(), int32_t(theirs.size()), out.data(), &length,
                                        &type))
            << "case " << i;
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(ToHex(out.data(), size_t(length)), ToHex(c.content)) << "case " << i;
        // The sealer takes no padding, so only unpadded records can be compared. With equal key,
        // nonce and header both ciphers are deterministic, and the bytes must agree exactly.
        if (c.padding != 0) continue;
        ASSERT_TRUE(ZTls13::SealBySuite(c.suite, k.key.data(), k.iv.data(), c.sequence, c.type,
                                        c.content.data(), int32_t(c.content.size()), sealed.data(),
                                        &length));
        EXPECT_EQ(ToHex(sealed.data(), size_t(length)), ToHex(theirs)) << "case " << i;
    }
}

TEST(ZTls13Record, RefusesTheRecordAboveTheLimitFromPython) {
    Keys k;
    nlohmann::json input = nlohmann::json::array();
    // 16384 + 1 + 240 + 16 = 16641, one byte above the limit, though the content alone would be
    // allowed.
    input.push_back({{"suite", 0x1303},
                     {"key", ToHex(k.key)},
                     {"iv", ToHex(k.iv)},
                     {"seq", 3},
                     {"type", 23},
                     {"content", ToHex(TlsBytes(16384, 1))},
                     {"padding", 240}});
    // 16385 + 1 + 16 = 16402 is well below 16640, so the length in the header is fine and only the
    // size of the decrypted content can lead to the refusal.
    input.push_back({{"suite", 0x1301},
                     {"key", ToHex(k.key)},
                     {"iv", ToHex(k.iv)},
                     {"seq", 3},
                     {"type", 23},
                     {"content", ToHex(TlsBytes(16385, 1))},
                     {"padding", 0}});
    int exitCode = -1;
    std::string output = ztest::RunPython(kReference, input.dump(), &exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    nlohmann::json records = nlohmann::json::parse(output);
    TlsBytes out(16700);
    // In the order in which the two cases were pushed.
    uint16_t suites[] = {0x1303, 0x1301};
    for (size_t i = 0; i < 2; i++) {
        TlsBytes record = FromHex(records[i].get<std::string>());
        uint8_t type;
        int32_t length;
        // 16641 bytes of ciphertext; then content of 16385 bytes.
        EXPECT_FALSE(ZTls13::OpenBySuite(suites[i], k.key.data(), k.iv.data(), 3, record.data(),
                                         int32_t(record.size()), out.data(), &length, &type))
            << i;
    }
}

} // namespace
