// The TLS 1.2 PRF and record protection on random inputs, against
// python3: hmac for P_SHA256 / P_SHA384, cryptography's AESGCM with the
// nonce salt || explicit part and the 13-byte associated data.
#include "ZTls12.h"

#include "ZTestSupport.h"
#include "ZTlsTestData.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace {

using namespace ztest;

// The reference reads all cases from stdin and prints one result per case in the same order. Every
// string but the label is hex. The nonce is the 4-byte salt plus the 8-byte sequence number, 12
// bytes, and those 8 bytes also lead the sealed record.
const char kReference[] = R"(
import hmac, hashlib, json, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
def p_hash(h, secret, seed, n):
    out, a = b'', seed
    while len(out) < n:
        a = hmac.new(secret, a, h).digest()
        out += hmac.new(secret, a + seed, h).digest()
    return out[:n]
res = []
for c in json.load(sys.stdin):
    b = {k: bytes.fromhex(v) if isinstance(v, str) and k != 'label' else v for k, v in c.items()}
    h = hashlib.sha384 if c['sha384'] else hashlib.sha256
    prf = p_hash(h, b['secret'], c['label'].encode() + b['seed'], c['n'])
    ad = c['seq'].to_bytes(8, 'big') + bytes([c['type'], 3, 3]) + len(b['data']).to_bytes(2, 'big')
    explicit = c['seq'].to_bytes(8, 'big')
    sealed = explicit + AESGCM(b['key']).encrypt(b['salt'] + explicit, b['data'], ad)
    res.append({'prf': prf.hex(), 'sealed': sealed.hex()})
print(json.dumps(res))
)";

// Turns bytes into the form used in the JSON, so results compare as text and a mismatch is
// readable.
std::string Hex(const TlsBytes& bytes) {
    return ToHex(bytes.data(), bytes.size());
}

// Works in three steps: build all cases, run Python once over the whole batch, then compare by
// index. The seeded inputs let a failing index be run again with the same data.
TEST(Tls12PrfRecord, MatchesPython) {
    nlohmann::json cases = nlohmann::json::array();
    std::vector<TlsBytes> secrets, seeds, keys, salts, data;
    const int kCases = 24;
    for (uint32_t i = 0; i < kCases; i++) {
        // Gives 1 to 66 bytes. Case 13 has 1 + 65 = 66 with SHA-256, longer than its 64-byte HMAC
        // block, so the secret has to be hashed first.
        secrets.push_back(SeededBytes(i, 1 + i * 5 % 70));
        // Runs from empty to 437 bytes at case 23. With a 13-byte label that makes 450, below the
        // 512 that label and seed may have together.
        seeds.push_back(SeededBytes(100 + i, i * 19 % 480));
        keys.push_back(SeededBytes(200 + i, i % 2 ? 32 : 16));
        salts.push_back(SeededBytes(300 + i, 4));
        // Case 0 seals nothing and case 1 a full record of 16384 bytes. The others vary, such as
        // 22 * 131 = 2882 for case 22.
        data.push_back(SeededBytes(400 + i, i == 0 ? 0 : i == 1 ? 16384 : i * 131 % 3000));
        // The hash follows i % 3 and the label i % 2, so both labels meet both hashes. Output
        // lengths run from 1 byte up and often end inside a hash block, which tests the cut at the
        // end.
        cases.push_back({{"sha384", i % 3 == 0},
                         {"secret", Hex(secrets[i])},
                         {"label", i % 2 ? "key expansion" : "master secret"},
                         {"seed", Hex(seeds[i])},
                         {"n", 1 + i * 23 % 200},
                         {"key", Hex(keys[i])},
                         {"salt", Hex(salts[i])},
                         {"seq", uint64_t(i) * 0x0123456789ULL},
                         {"type", 20 + i % 4},
                         {"data", Hex(data[i])}});
    }
    int code = 0;
    std::string output = RunPython(kReference, cases.dump(), &code);
    // A failing script stops the test here, before its output is parsed as JSON.
    ASSERT_EQ(code, 0) << output;
    nlohmann::json expected = nlohmann::json::parse(output);
    for (uint32_t i = 0; i < kCases; i++) {
        SCOPED_TRACE(i);
        const nlohmann::json& c = cases[i];
        int32_t n = c["n"].get<int32_t>();
        std::string label = c["label"].get<std::string>();
        TlsBytes prf(static_cast<size_t>(n));
        ASSERT_TRUE(ZTls12::Prf(c["sha384"].get<bool>(), secrets[i].data(),
                                int32_t(secrets[i].size()), label.c_str(), seeds[i].data(),
                                int32_t(seeds[i].size()), prf.data(), n));
        EXPECT_EQ(Hex(prf), expected[i]["prf"].get<std::string>());

        uint64_t seq = c["seq"].get<uint64_t>();
        uint8_t type = uint8_t(c["type"].get<int>());
        int32_t length = int32_t(data[i].size());
        // A sealed record is 24 bytes longer than its data: 8 of explicit nonce in front and a
        // 16-byte tag behind. The spare byte in `opened` keeps the buffer from being empty in case
        // 0.
        TlsBytes sealed(size_t(length) + 24), opened(size_t(length) + 1);
        ASSERT_EQ(ZTls12::Seal(keys[i].data(), int32_t(keys[i].size()), salts[i].data(), seq, type,
                               0x0303, data[i].data(), length, sealed.data()),
                  length + 24);
        EXPECT_EQ(Hex(sealed), expected[i]["sealed"].get<std::string>());
        // Open returns the length of the data, which is 0 for case 0, so failure needs the
        // separate value -1.
        EXPECT_EQ(ZTls12::Open(keys[i].data(), int32_t(keys[i].size()), salts[i].data(), seq, type,
                               0x0303, sealed.data(), length + 24, opened.data()),
                  length);
        EXPECT_TRUE(std::equal(data[i].begin(), data[i].end(), opened.begin()));
        // Another sequence number or type is other associated data.
        EXPECT_EQ(ZTls12::Open(keys[i].data(), int32_t(keys[i].size()), salts[i].data(), seq + 1,
                               type, 0x0303, sealed.data(), length + 24, opened.data()),
                  -1);
        // The first 8 bytes travel in the clear but feed the nonce, so one flipped bit there must
        // make the tag fail. The sequence number and type are right again in this call.
        sealed[3] ^= 0x40; // the explicit nonce
        EXPECT_EQ(ZTls12::Open(keys[i].data(), int32_t(keys[i].size()), salts[i].data(), seq, type,
                               0x0303, sealed.data(), length + 24, opened.data()),
                  -1);
    }
}

TEST(Tls12PrfRecord, Limits) {
    uint8_t secret[48] = {}, out[32], big[16384 + 25] = {};
    uint8_t seed[512] = {};
    // label + seed above 512 bytes produce nothing.
    EXPECT_TRUE(ZTls12::PrfSha256(secret, 48, "", seed, 512, out, 32));
    // One byte of label on top of 512 of seed makes 513, just over the limit that the line above
    // meets exactly.
    EXPECT_FALSE(ZTls12::PrfSha256(secret, 48, "x", seed, 512, out, 32));
    uint8_t key[16] = {}, salt[4] = {};
    // 16385 is one byte more than a record may carry.
    EXPECT_EQ(ZTls12::Seal(key, 16, salt, 0, 23, 0x0303, big, 16385, big), -1);
    // Of the AES key sizes only 16 and 32 are used by these suites; 24 is refused although AES
    // itself has it.
    EXPECT_EQ(ZTls12::Seal(key, 24, salt, 0, 23, 0x0303, big, 1, big), -1);
    // 23 bytes cannot hold the 8-byte nonce and the 16-byte tag, even with no data between them.
    EXPECT_EQ(ZTls12::Open(key, 16, salt, 0, 23, 0x0303, big, 23, big), -1);
    // Less the 24 bytes of overhead this would open to 16385 bytes, one over the limit. `big` has
    // exactly this size.
    EXPECT_EQ(ZTls12::Open(key, 16, salt, 0, 23, 0x0303, big, 16384 + 25, big), -1);
    int32_t keyLength = 0;
    bool sha384 = false, ecdsa = false;
    EXPECT_TRUE(ZTls12::SuiteParams(0xC030, &keyLength, &sha384, &ecdsa));
    EXPECT_EQ(keyLength, 32);
    EXPECT_TRUE(sha384);
    EXPECT_FALSE(ecdsa);
    // 0xC02D lies between the accepted 0xC02C and 0xC02F, so the suites cannot be tested as a
    // range.
    EXPECT_FALSE(ZTls12::SuiteParams(0xC02D, &keyLength, &sha384, &ecdsa));
}

TEST(Tls12ClientHello, LayoutAndNameLimit) {
    uint8_t random[32] = {}, out[600];
    std::string name(255, 'a');
    int32_t length = ZTls12::WriteClientHello(random, name.c_str(), 255, out, 600, nullptr, 0);
    // The fixed parts come to 53 bytes, the name extension to 9 plus the name, the other
    // extensions to 40. With 255 characters that is 357.
    EXPECT_EQ(length, 4 + 2 + 32 + 1 + 2 + 8 + 2 + 2 + 255 + 9 + 40);
    EXPECT_EQ(ZTls12::WriteClientHello(random, name.c_str(), 256, out, 600, nullptr, 0), -1);
    // Without a name the whole extension is left out, its 9 bytes of framing included, so the
    // length falls to 93.
    EXPECT_EQ(ZTls12::WriteClientHello(random, nullptr, 0, out, 600, nullptr, 0),
              4 + 2 + 32 + 1 + 2 + 8 + 2 + 2 + 40);
    // A one-letter name needs 93 + 9 + 1 = 103 bytes and the buffer has 102, so the writer has to
    // refuse when a single byte is missing.
    EXPECT_EQ(ZTls12::WriteClientHello(random, "a", 1, out, 1 + 94 + 7, nullptr, 0), -1);
}

} // namespace
