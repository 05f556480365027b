// Every key schedule step of both hash members against an independent
// HKDF written in python (hashlib and hmac), on random inputs.
#include "ZTls13.h"
#include "ZTlsTranscript.h"

#include "ZTestSupport.h"
#include "ZTlsTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using ztest::FromHex;
using ztest::TlsBytes;
using ztest::ToHex;

// The script reads all cases from stdin and prints one object per case in the same order.
// expand_label builds the label structure of TLS 1.3: two bytes of length, then the label with
// "tls13 " before it and the context, each behind a length byte. For "key" with 16 bytes that is
// 00 10, 09, "tls13 key", 00. An empty salt is replaced by zeros of the digest's length.
const char kReference[] = R"PY(
import hashlib, hmac, json, sys

def extract(h, salt, ikm):
    return hmac.new(salt or bytes(h().digest_size), ikm, h).digest()

def expand_label(h, secret, label, context, length):
    full = b"tls13 " + label.encode()
    info = length.to_bytes(2, "big") + bytes([len(full)]) + full + bytes([len(context)]) + context
    out, block, i = b"", b"", 1
    while len(out) < length:
        block = hmac.new(secret, block + info + bytes([i]), h).digest()
        out += block
        i += 1
    return out[:length]

results = []
for case in json.load(sys.stdin):
    h = hashlib.sha256 if case["hash"] == 32 else hashlib.sha384
    n = case["hash"]
    x = {k: bytes.fromhex(v) for k, v in case.items() if k != "hash"}
    empty = h(b"").digest()
    early = extract(h, b"", x["psk"])
    no_psk = extract(h, b"", bytes(n))
    hs = extract(h, expand_label(h, early, "derived", empty, n), x["shared"])
    ms = extract(h, expand_label(h, hs, "derived", empty, n), bytes(n))
    fk = expand_label(h, x["secret"], "finished", b"", n)
    bk = expand_label(h, early, "res binder", empty, n)
    r = {
        "early": early, "no_psk": no_psk, "handshake": hs, "master": ms,
        "c_hs": expand_label(h, hs, "c hs traffic", x["hash_in"], n),
        "key16": expand_label(h, x["secret"], "key", b"", 16),
        "key32": expand_label(h, x["secret"], "key", b"", 32),
        "iv": expand_label(h, x["secret"], "iv", b"", 12),
        "finished_key": fk,
        "verify": hmac.new(fk, x["hash_in"], h).digest(),
        "binder_key": bk,
        "binder": hmac.new(expand_label(h, bk, "finished", b"", n), x["hash_in"], h).digest(),
        "res_master": expand_label(h, ms, "res master", x["hash_in"], n),
        "ticket_psk": expand_label(h, x["secret"], "resumption", x["nonce"], n),
        "next": expand_label(h, x["secret"], "traffic upd", b"", n),
        "hello": h(x["ch"] + x["sh"]).digest(),
    }
    results.append({k: v.hex() for k, v in r.items()})
print(json.dumps(results))
)PY";

// `hash` is the digest length in bytes and picks the hash on both sides. `ch` and `sh` are random
// bytes, not parsable hellos, since they are only hashed.
struct Case {
    int32_t hash;
    TlsBytes psk, shared, secret, hashIn, nonce, ch, sh;
};

// Each field takes its own seed from `seed` to `seed + 6`, so callers must keep their seeds at
// least 7 apart or cases would share bytes.
Case MakeCase(uint32_t seed, int32_t hash) {
    Case c;
    c.hash = hash;
    c.psk = ztest::SeededBytes(seed, size_t(hash));
    // The shared secret need not be as long as the hash, so two lengths are used. The caller's odd
    // seeds go with SHA-384, so those cases get 64 bytes and the SHA-256 ones 32.
    c.shared = ztest::SeededBytes(seed + 1, seed % 2 ? 64 : 32);
    c.secret = ztest::SeededBytes(seed + 2, size_t(hash));
    c.hashIn = ztest::SeededBytes(seed + 3, size_t(hash));
    // An empty nonce is allowed and comes with seeds divisible by 5. The others stay at or below
    // 255, the most that the one-byte context length can hold.
    c.nonce = ztest::SeededBytes(seed + 4, seed % 5 == 0 ? 0 : seed % 256);
    c.ch = ztest::SeededBytes(seed + 5, 100 + seed % 900);
    c.sh = ztest::SeededBytes(seed + 6, 90 + seed % 60);
    return c;
}

// Our value of each step, named as the reference names them.
std::map<std::string, std::string> Ours(const Case& c) {
    const bool big = c.hash == 48;
    const int32_t n = c.hash;
    uint8_t early[48], noPsk[48], hs[48], ms[48], cHs[48], key16[32], key32[32], iv[12],
        finishedKey[48], verify[48], binderKey[48], binder[48], resMaster[48], ticketPsk[48],
        next[48], hello[48], iv2[12];
    bool ok = true;
    // The step has already run when it is passed in, so later steps still run after a failure; the
    // flag only remembers that one failed.
    auto check = [&](bool step) { ok = ok && step; };
    const uint8_t* secret = c.secret.data();
    const uint8_t* in = c.hashIn.data();
    int32_t nonceLength = int32_t(c.nonce.size());
    int32_t sharedLength = int32_t(c.shared.size());
    // Both branches make the same calls in the same order, and a step added to one belongs in the
    // other. The order matters: `early` feeds `hs` and the binder key, `hs` feeds `ms`, and
    // `verify` must exist before CheckFinished reads it.
    if (big) {
        check(ZTls13::EarlySecret384(c.psk.data(), n, early));
        check(ZTls13::EarlySecret384(nullptr, 0, noPsk));
        check(ZTls13::HandshakeSecret384(early, c.shared.data(), sharedLength, hs));
        check(ZTls13::MasterSecret384(hs, ms));
        check(ZTls13::ExpandSecret384(hs, "c hs traffic", in, n, cHs));
        check(ZTls13::TrafficKeys384(secret, 16, key16, iv));
        // The same secret gives a key of the other length. Its IV goes to a buffer of its own, so
        // the one reported below is from the 16-byte call.
        check(ZTls13::TrafficKeys384(secret, 32, key32, iv2));
        check(ZTls13::FinishedKey384(secret, finishedKey));
        check(ZTls13::FinishedVerifyData384(secret, in, verify));
        // Our own verify data must pass our own check; the reference then tells whether the value
        // itself is right.
        check(ZTls13::CheckFinished384(secret, in, verify, n));
        check(ZTls13::BinderKey384(early, binderKey));
        // The binder is a Finished MAC with the binder key as its base secret, so the finished key
        // is derived inside, as the reference does in its "binder" entry.
        check(ZTls13::FinishedMac384(binderKey, in, binder));
        check(ZTls13::ResumptionMaster384(ms, in, resMaster));
        check(ZTls13::TicketPsk384(secret, c.nonce.data(), nonceLength, ticketPsk));
        check(ZTls13::NextSecret384(secret, next));
        check(ZTls13::HashHelloSha384(c.ch.data(), int32_t(c.ch.size()), c.sh.data(),
                                      int32_t(c.sh.size()), hello));
    } else {
        check(ZTls13::EarlySecret256(c.psk.data(), n, early));
        check(ZTls13::EarlySecret256(nullptr, 0, noPsk));
        check(ZTls13::HandshakeSecret256(early, c.shared.data(), sharedLength, hs));
        check(ZTls13::MasterSecret256(hs, ms));
        check(ZTls13::ExpandSecret256(hs, "c hs traffic", in, n, cHs));
        check(ZTls13::TrafficKeys256(secret, 16, key16, iv));
        check(ZTls13::TrafficKeys256(secret, 32, key32, iv2));
        check(ZTls13::FinishedKey256(secret, finishedKey));
        check(ZTls13::FinishedVerifyData256(secret, in, verify));
        check(ZTls13::CheckFinished256(secret, in, verify, n));
        check(ZTls13::BinderKey256(early, binderKey));
        check(ZTls13::FinishedMac256(binderKey, in, binder));
        check(ZTls13::ResumptionMaster256(ms, in, resMaster));
        check(ZTls13::TicketPsk256(secret, c.nonce.data(), nonceLength, ticketPsk));
        check(ZTls13::NextSecret256(secret, next));
        check(ZTls13::HashHelloSha256(c.ch.data(), int32_t(c.ch.size()), c.sh.data(),
                                      int32_t(c.sh.size()), hello));
    }
    // An empty map tells the caller that some step failed, which keeps unset buffers from being
    // compared.
    if (!ok) return {};
    // With SHA-256 only the first 32 bytes of the 48-byte buffers are written, so no more than the
    // hash length may be printed.
    size_t len = size_t(n);
    return {{"early", ToHex(early, len)},
            {"no_psk", ToHex(noPsk, len)},
            {"handshake", ToHex(hs, len)},
            {"master", ToHex(ms, len)},
            {"c_hs", ToHex(cHs, len)},
            {"key16", ToHex(key16, 16)},
            {"key32", ToHex(key32, 32)},
            {"iv", ToHex(iv, 12)},
            {"finished_key", ToHex(finishedKey, len)},
            {"verify", ToHex(verify, len)},
            {"binder_key", ToHex(binderKey, len)},
            {"binder", ToHex(binder, len)},
            {"res_master", ToHex(resMaster, len)},
            {"ticket_psk", ToHex(ticketPsk, len)},
            {"next", ToHex(next, len)},
            {"hello", ToHex(hello, len)}};
}

TEST(ZTls13Schedule, MatchesPythonOnRandomInputs) {
    std::vector<Case> cases;
    nlohmann::json input = nlohmann::json::array();
    for (uint32_t seed = 1; seed <= 24; seed++) {
        // The factor keeps the seeds of the cases far apart. Seed 1 becomes 7919: SHA-384, 64
        // bytes of shared secret, a nonce of 239, and hellos of 819 and 149 bytes.
        Case c = MakeCase(seed * 7919, seed % 2 ? 48 : 32);
        input.push_back({{"hash", c.hash},
                         {"psk", ToHex(c.psk)},
                         {"shared", ToHex(c.shared)},
                         {"secret", ToHex(c.secret)},
                         {"hash_in", ToHex(c.hashIn)},
                         {"nonce", ToHex(c.nonce)},
                         {"ch", ToHex(c.ch)},
                         {"sh", ToHex(c.sh)}});
        // Moved only after the JSON is built, as the move empties the vectors of `c`.
        cases.push_back(std::move(c));
    }
    int exitCode = -1;
    // One python process handles all 24 cases; starting one for each would cost far more than the
    // hashing.
    std::string output = ztest::RunPython(kReference, input.dump(), &exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    nlohmann::json expected = nlohmann::json::parse(output);
    ASSERT_EQ(expected.size(), cases.size());
    // Results are matched by position, which works because the script keeps the order of its
    // input.
    for (size_t i = 0; i < cases.size(); i++) {
        auto ours = Ours(cases[i]);
        ASSERT_FALSE(ours.empty()) << "case " << i;
        // Goes by the reference's names, so a value it computes and Ours lacks is looked up as an
        // empty string and fails.
        for (auto& [name, value] : expected[i].items())
            EXPECT_EQ(ours[name], value.get<std::string>()) << name << " of case " << i;
    }
}

TEST(ZTls13Schedule, LengthsBySuite) {
    struct Row {
        uint16_t suite;
        int32_t hash, key;
    } rows[] = {{0x1301, 32, 16}, {0x1302, 48, 32}, {0x1303, 32, 32}, {0x1304, 0, 0}, {0, 0, 0}};
    // 0x1303 pairs the 32-byte hash with a 32-byte key, so neither length can be derived from the
    // other. Unknown suites give 0 for both, which callers can test for.
    for (const Row& row : rows) {
        EXPECT_EQ(ZTls13::SuiteHashLength(row.suite), row.hash) << row.suite;
        EXPECT_EQ(ZTls13::SuiteKeyLength(row.suite), row.key) << row.suite;
    }
}

TEST(ZTls13Schedule, CheckFinishedRefusesWrongLengthsAndBytes) {
    TlsBytes secret = ztest::SeededBytes(5, 48), hash = ztest::SeededBytes(6, 48);
    uint8_t verify[48];
    ASSERT_TRUE(ZTls13::FinishedVerifyData384(secret.data(), hash.data(), verify));
    EXPECT_TRUE(ZTls13::CheckFinished384(secret.data(), hash.data(), verify, 48));
    // One byte short, and below it the length of the other hash: a correct prefix of the verify
    // data is not enough.
    EXPECT_FALSE(ZTls13::CheckFinished384(secret.data(), hash.data(), verify, 47));
    EXPECT_FALSE(ZTls13::CheckFinished384(secret.data(), hash.data(), verify, 32));
    // A single bit in the last byte shows that the comparison runs to the very end.
    verify[47] ^= 1;
    EXPECT_FALSE(ZTls13::CheckFinished384(secret.data(), hash.data(), verify, 48));
    // The SHA-256 member reads the first 32 bytes of the same inputs and overwrites the first 32
    // of `verify`; the flipped byte 47 lies outside what is checked from here on.
    ASSERT_TRUE(ZTls13::FinishedVerifyData256(secret.data(), hash.data(), verify));
    EXPECT_TRUE(ZTls13::CheckFinished256(secret.data(), hash.data(), verify, 32));
    EXPECT_FALSE(ZTls13::CheckFinished256(secret.data(), hash.data(), verify, 31));
    EXPECT_FALSE(ZTls13::CheckFinished256(secret.data(), hash.data(), nullptr, 32));
}

TEST(ZTls13Schedule, NullArgumentsFail) {
    uint8_t out[48], key[32], iv[12];
    const uint8_t secret[48] = {};
    EXPECT_FALSE(ZTls13::EarlySecret256(nullptr, 0, nullptr));
    EXPECT_FALSE(ZTls13::HandshakeSecret384(nullptr, secret, 32, out));
    EXPECT_FALSE(ZTls13::HandshakeSecret256(secret, nullptr, 32, out));
    EXPECT_FALSE(ZTls13::ExpandSecret256(secret, nullptr, nullptr, 0, out));
    // Only 16 and 32 are key lengths of the suites above, so 24 is refused although every pointer
    // is valid.
    EXPECT_FALSE(ZTls13::TrafficKeys256(secret, 24, key, iv));
    EXPECT_FALSE(ZTls13::TrafficKeys384(nullptr, 32, key, iv));
    // The pointer is null but the length says 2, so there would be bytes to read.
    EXPECT_FALSE(ZTls13::TicketPsk256(secret, nullptr, 2, out));
    EXPECT_FALSE(ZTls13::HashHelloSha256(nullptr, 0, secret, 4, out));
    uint8_t master[48];
    ZTls13Epoch epoch;
    // The suite is checked as well as the pointers: 0x1304 has no hash length, so there is nothing
    // to derive with.
    EXPECT_FALSE(ZTls13::DeriveApplicationSecrets(0x1304, secret, secret, master, &epoch));
    EXPECT_FALSE(ZTls13::DeriveApplicationSecrets(0x1301, secret, nullptr, master, &epoch));
}

// The transcript equals a one-shot hash of the messages, for both lengths,
// however the bytes are split.
TEST(ZTls13Schedule, TranscriptDigest) {
    TlsBytes messages = ztest::SeededBytes(9, 1000);
    for (int32_t hashLength : {32, 48}) {
        uint8_t whole[48], split[48];
        const uint8_t* m = messages.data();
        // The one-shot hash covers the two parts as one message, so cutting at 600 gives the
        // digest of all 1000 bytes.
        ASSERT_TRUE(hashLength == 32 ? ZTls13::HashHelloSha256(m, 600, m + 600, 400, whole)
                                     : ZTls13::HashHelloSha384(m, 600, m + 600, 400, whole));
        ZTlsTranscript t;
        ZTlsTranscript::Init(&t, hashLength);
        // 37 divides neither the 64-byte block of SHA-256 nor the 128-byte one of SHA-384, so
        // pieces cross block borders. 27 pieces make 999 bytes, and the last has only 1, which the
        // min takes care of.
        for (size_t at = 0; at < messages.size(); at += 37)
            ZTlsTranscript::Update(&t, messages.data() + at,
                                   int32_t(std::min<size_t>(37, messages.size() - at)));
        ASSERT_TRUE(ZTlsTranscript::Digest(&t, split));
        EXPECT_EQ(ToHex(split, size_t(hashLength)), ToHex(whole, size_t(hashLength)));
    }
    ZTlsTranscript bad;
    // 64 is not a supported hash length. Nothing is checked at Init; the failure shows when the
    // digest is asked for.
    ZTlsTranscript::Init(&bad, 64);
    uint8_t out[64];
    EXPECT_FALSE(ZTlsTranscript::Digest(&bad, out));
}

} // namespace
