/*
 * Checks ECDSA signing and verification on P-256 and P-384, and the RFC 6979 nonce generator
 * beneath them, against python3-ecdsa and fixed vectors. The parameterized tests read one Signer
 * row per curve, so the same bodies run on both through function pointers. Python prints rows of
 * hex on standard output, and each test parses them, repeats the computation and compares the
 * bytes. Refusal tests prefill the output with 0xAA, so that a cleared buffer can be told from one
 * that was left alone. The generator is then tested directly, including on an order whose bit
 * length is not a multiple of eight.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "EcTestHelpers.h"
#include "ZCpuPaths.h"
#include "ZNistCurve.h"
#include "ZRfc6979.h"
#include "ZTestSupport.h"

namespace {

using ztest::FromHex;
using ztest::ToHex;

// Group orders in big-endian hex. Tests decode them both as the generator's modulus and as the
// first value that is out of range for r, s and the private key.
const char* kN256 = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
const char* kN384 =
    "ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf581a0db248b0a77a"
    "ecec196accc52973";

// One curve's row. The function pointers give both curves the same call shape, so a test sizes its
// buffers from width alone: width bytes for a key or nonce, twice that for a public key or
// signature.
struct Signer {
    const char* name;
    int width;
    const char* order;
    // Picks the hash inside ZRfc6979: 0 for SHA-256, 1 for SHA-384 and 2 for SHA-512. It must
    // agree with pyHash, or the nonces will differ from Python's.
    int selector;
    // Arguments are key, hash, hash length, hedging flag and output. With flag 0 the signature is
    // deterministic and can be compared byte for byte.
    bool (*signHash)(const uint8_t*, const uint8_t*, int32_t, uint32_t, uint8_t*);
    bool (*verifyHash)(const uint8_t*, const uint8_t*, int32_t, const uint8_t*);
    bool (*publicKey)(const uint8_t*, uint8_t*);
    const char* pyCurve;
    const char* pyHash;
};

const Signer kSigners[] = {
    {"p256", 32, kN256, 0, ZP256::SignHash, ZP256::VerifyHash, ZP256::PublicKey, "NIST256p",
     "sha256"},
    {"p384", 48, kN384, 1, ZP384::SignHash, ZP384::VerifyHash, ZP384::PublicKey, "NIST384p",
     "sha384"},
};

class ZEcdsaSign : public ::testing::TestWithParam<Signer> {};

// Deterministic signatures and their nonces (plain, and with additional
// data as the signer uses it on retries) against python3-ecdsa's RFC 6979.
TEST_P(ZEcdsaSign, MatchesPythonEcdsa) {
    const Signer& s = GetParam();
    // The script is assembled per curve. Taking d modulo order - 1 and adding 1 keeps it in
    // 1..order-1. The extra data grows by 3 bytes a row, from 0 to 33, and an empty value is
    // printed as '-' because the whitespace-separated reads below would skip an empty column and
    // shift the ones after it.
    std::string script = std::string("import os, hashlib, ecdsa\n"
                                     "from ecdsa.rfc6979 import generate_k\n"
                                     "c = ecdsa.") +
                         s.pyCurve + "\nh = hashlib." + s.pyHash + R"(
w = c.baselen
for i in range(12):
    d = int.from_bytes(os.urandom(w), 'big') % (c.order - 1) + 1
    digest = h(os.urandom(8)).digest()
    sk = ecdsa.SigningKey.from_secret_exponent(d, curve=c, hashfunc=h)
    sig = sk.sign_digest_deterministic(digest, hashfunc=h)
    k = generate_k(c.order, d, h, digest)
    extra = os.urandom(i * 3)
    k2 = generate_k(c.order, d, h, digest, extra_entropy=extra)
    print(d.to_bytes(w, 'big').hex(), digest.hex(), sig.hex(), k.to_bytes(w, 'big').hex(),
          extra.hex() or '-', k2.to_bytes(w, 'big').hex())
)";
    // Starts at -1 so that the assertion fails unless RunPython stores a zero exit code.
    int rc = -1;
    std::istringstream lines(ztest::RunPython(script, "", &rc));
    ASSERT_EQ(rc, 0);
    int n = 0;
    auto q = FromHex(s.order);
    // Six tokens make a row, and the loop ends at the first incomplete one. n counts complete rows
    // only.
    for (std::string d, digest, sig, k, extra, k2; lines >> d >> digest >> sig >> k >> extra >> k2;
         ++n) {
        // Turns the '-' placeholder back into an empty vector, whose data pointer may be null.
        // GenerateKWithExtra accepts that when the length is 0.
        auto dv = FromHex(d), h = FromHex(digest), e = FromHex(extra == "-" ? "" : extra);
        std::vector<uint8_t> out(2 * s.width), pub(2 * s.width), kk(s.width);
        ASSERT_TRUE(s.signHash(dv.data(), h.data(), (int32_t)h.size(), 0, out.data()));
        EXPECT_EQ(ToHex(out), sig);
        ASSERT_TRUE(s.publicKey(dv.data(), pub.data()));
        EXPECT_TRUE(s.verifyHash(pub.data(), h.data(), (int32_t)h.size(), out.data()));
        // Comparing the nonce separately from the signature tells a generator error apart from an
        // error in the curve arithmetic.
        ASSERT_TRUE(ZRfc6979::GenerateK(s.selector, q.data(), s.width, dv.data(), s.width, h.data(),
                                        (int32_t)h.size(), kk.data()));
        EXPECT_EQ(ToHex(kk), k);
        ASSERT_TRUE(ZRfc6979::GenerateKWithExtra(s.selector, q.data(), s.width, dv.data(), s.width,
                                                 h.data(), (int32_t)h.size(), e.data(),
                                                 (int32_t)e.size(), kk.data()));
        EXPECT_EQ(ToHex(kk), k2);
    }
    // Without this count, a script that printed nothing would pass, since the loop body would
    // never run.
    EXPECT_EQ(n, 12);
}

TEST_P(ZEcdsaSign, DeterminismHedgingAndHashLengths) {
    const Signer& s = GetParam();
    // The key 0x11..11 is below both orders, which begin with 0xff. The hash buffer is 64 bytes,
    // longer than either width, so a prefix can be signed and the whole buffer verified later.
    std::vector<uint8_t> d(s.width, 0x11), pub(2 * s.width), h(64);
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = (uint8_t)(i * 7 + 1);
    ASSERT_TRUE(s.publicKey(d.data(), pub.data()));
    std::vector<uint8_t> a(2 * s.width), b(2 * s.width);
    ASSERT_TRUE(s.signHash(d.data(), h.data(), s.width, 0, a.data()));
    ASSERT_TRUE(s.signHash(d.data(), h.data(), s.width, 0, b.data()));
    EXPECT_EQ(a, b);
    // Hedged: fresh randomness in every nonce; a flag of 0x100 is off.
    ASSERT_TRUE(s.signHash(d.data(), h.data(), s.width, 0x100, b.data()));
    // b was just overwritten by the call with flag 0x100, so equality with the flag 0 signature
    // shows that hedging stayed off.
    EXPECT_EQ(a, b);
    ASSERT_TRUE(s.signHash(d.data(), h.data(), s.width, 1, a.data()));
    ASSERT_TRUE(s.signHash(d.data(), h.data(), s.width, 1, b.data()));
    // Same key, hash and flag, yet different signatures. Both must still verify, because fresh
    // randomness changes the nonce and not the validity.
    EXPECT_NE(a, b);
    EXPECT_TRUE(s.verifyHash(pub.data(), h.data(), s.width, a.data()));
    EXPECT_TRUE(s.verifyHash(pub.data(), h.data(), s.width, b.data()));
    // Longer hashes verify through their leading bytes.
    EXPECT_TRUE(s.verifyHash(pub.data(), h.data(), 64, a.data()));
    // An empty hash signs e = 0.
    ASSERT_TRUE(s.signHash(d.data(), nullptr, 0, 0, a.data()));
    EXPECT_TRUE(s.verifyHash(pub.data(), nullptr, 0, a.data()));
    std::vector<uint8_t> zeros(s.width, 0);
    // A full-width hash of zeros is also the number 0, so the signature made over the empty hash
    // has to verify for it too.
    EXPECT_TRUE(s.verifyHash(pub.data(), zeros.data(), s.width, a.data()));
}

TEST_P(ZEcdsaSign, RejectsOutOfRangeSignatures) {
    const Signer& s = GetParam();
    std::vector<uint8_t> d(s.width, 0x22), pub(2 * s.width), h(s.width, 0x33), sig(2 * s.width);
    ASSERT_TRUE(s.publicKey(d.data(), pub.data()));
    ASSERT_TRUE(s.signHash(d.data(), h.data(), s.width, 0, sig.data()));
    auto n = FromHex(s.order);
    // half 0 overwrites r and half 1 overwrites s, each first with 0 and then with n. These are
    // the values just outside the permitted range 1..n-1.
    for (int half = 0; half < 2; ++half) {
        auto zero = sig, order = sig;
        std::fill(zero.begin() + half * s.width, zero.begin() + (half + 1) * s.width, 0);
        std::copy(n.begin(), n.end(), order.begin() + half * s.width);
        EXPECT_FALSE(s.verifyHash(pub.data(), h.data(), s.width, zero.data()));
        EXPECT_FALSE(s.verifyHash(pub.data(), h.data(), s.width, order.data()));
    }
    // Public key G, s = 1 and e = n - r: u1 G + u2 G is the point at infinity.
    std::vector<uint8_t> one(s.width, 0), g(2 * s.width);
    // Private key 1 makes the public key the generator G itself.
    one.back() = 1;
    ASSERT_TRUE(s.publicKey(one.data(), g.data()));
    std::vector<uint8_t> forged(2 * s.width, 0), e(s.width);
    // Sets r = 5 in the last byte of the first half. The next line sets s = 1.
    forged[s.width - 1] = 5;
    forged.back() = 1;
    e = n;
    // No borrow is needed, since both orders end in a byte above 5: 0x51 becomes 0x4c for P-256
    // and 0x73 becomes 0x6e for P-384. With s = 1, u1 = n - 5 and u2 = 5, which add up to n, and
    // nG is the point at infinity.
    e.back() -= 5;
    EXPECT_FALSE(s.verifyHash(g.data(), e.data(), s.width, forged.data()));
    // Argument checks.
    EXPECT_FALSE(s.verifyHash(pub.data(), h.data(), -1, sig.data()));
    // A null hash is refused once its length is non-zero. With length 0 it is accepted, as the
    // empty-hash case above relies on.
    EXPECT_FALSE(s.verifyHash(pub.data(), nullptr, 1, sig.data()));
    EXPECT_FALSE(s.verifyHash(nullptr, h.data(), s.width, sig.data()));
    std::vector<uint8_t> out(2 * s.width, 0xAA);
    // The order is the smallest key that is too large. The refusal must also clear the whole
    // output.
    EXPECT_FALSE(s.signHash(n.data(), h.data(), s.width, 0, out.data()));
    EXPECT_EQ(ToHex(out), ectest::Zeros(2 * s.width));
    std::fill(out.begin(), out.end(), 0xAA);
    EXPECT_FALSE(s.signHash(d.data(), nullptr, 4, 0, out.data()));
    EXPECT_EQ(ToHex(out), ectest::Zeros(2 * s.width));
    EXPECT_FALSE(s.signHash(d.data(), h.data(), s.width, 0, nullptr));
}

// The curve name becomes the test name suffix, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Curves, ZEcdsaSign, ::testing::ValuesIn(kSigners),
                         [](const auto& p) { return std::string(p.param.name); });

// RFC 6979 appendix A.2.5: the P-256 key with SHA-256 and, through the
// generator alone, SHA-384 and SHA-512 nonces for "sample".
TEST(ZRfc6979, AppendixP256) {
    auto x = FromHex("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");
    auto q = FromHex(kN256);
    auto pub = FromHex("60fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6"
                       "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299");
    // Entries 0 and 1 are the SHA-256 digests to be signed. Entries 2 and 3 hash the first message
    // again with SHA-384 and SHA-512, for the nonce table.
    auto digests =
        ectest::PythonDigests({"sha256", "sha256", "sha384", "sha512"},
                              {"73616d706c65", "74657374", "73616d706c65", "73616d706c65"});
    ASSERT_EQ(digests.size(), 4u);
    uint8_t sig[64], k[32], derived[64];
    // On each path of the P-256 field arithmetic (MULX/ADX and portable).
    ztest::ForEachCpuPath(ZCpu::kBmi2Adx, [&](const std::string& path) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(ZP256::PublicKey(x.data(), derived));
        EXPECT_EQ(ToHex(derived, 64), ToHex(pub));
        ASSERT_TRUE(ZP256::Sign(x.data(), FromHex(digests[0]).data(), sig));
        EXPECT_EQ(ToHex(sig, 64),
                  "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716"
                  "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8");
        ASSERT_TRUE(ZP256::Sign(x.data(), FromHex(digests[1]).data(), sig));
        EXPECT_EQ(ToHex(sig, 64),
                  "f1abb023518351cd71d881567b1ea663ed3efcf6c5132b354f28d3b0b7d38367"
                  "019f4113742a2b14bd25926b49c649155f267e60d3814b4c0cc84250e46f0083");
    });
    struct {
        int selector;
        const char* k;
    } nonces[] = {
        {0, "a6e3c57dd01abe90086538398355dd4c3b17aa873382b0f24d6129493d8aad60"},
        {1, "09f634b188cefd98e7ec88b1aa9852d734d0bc272f7d2a47decc6ebeb375aad4"},
        {2, "5fa81c63109badb88c1f367b47da606da28cad69aa22c4fe6ad7df73a7173aa5"},
    };
    for (const auto& c : nonces) {
        // Skips entry 1, the second signed message: selector 0 reads digest 0, selector 1 reads
        // digest 2 and selector 2 reads digest 3.
        auto h = FromHex(digests[c.selector == 0 ? 0 : c.selector + 1]);
        ASSERT_TRUE(ZRfc6979::GenerateK(c.selector, q.data(), 32, x.data(), 32, h.data(),
                                        (int32_t)h.size(), k));
        EXPECT_EQ(ToHex(k, 32), c.k);
    }
}

TEST(ZRfc6979, RefusesBadArguments) {
    auto q = FromHex(kN256);
    // x is the number 5 in 33 big-endian bytes. k has room for the longest order tried below, 73
    // bytes.
    std::vector<uint8_t> x(33, 0), h(32, 1), k(73, 0xAA);
    x[32] = 5;
    auto zeroed = [&](int n) { return ToHex(k.data(), n) == ectest::Zeros(n); };
    // 33-byte key with a zero first byte is fine; a non-zero one is not.
    EXPECT_TRUE(ZRfc6979::GenerateK(0, q.data(), 32, x.data(), 33, h.data(), 32, k.data()));
    x[0] = 1;
    // k still holds the nonce from the successful call, so the check that follows proves it was
    // erased without a refill.
    EXPECT_FALSE(ZRfc6979::GenerateK(0, q.data(), 32, x.data(), 33, h.data(), 32, k.data()));
    EXPECT_TRUE(zeroed(32));
    // Key equal to the order, zero key.
    std::fill(k.begin(), k.end(), 0xAA);
    EXPECT_FALSE(ZRfc6979::GenerateK(0, q.data(), 32, q.data(), 32, h.data(), 32, k.data()));
    EXPECT_TRUE(zeroed(32));
    std::vector<uint8_t> zero(32, 0);
    EXPECT_FALSE(ZRfc6979::GenerateK(0, q.data(), 32, zero.data(), 32, h.data(), 32, k.data()));
    // Order with a leading zero byte.
    std::vector<uint8_t> q0(33, 0);
    std::copy(q.begin(), q.end(), q0.begin() + 1);
    std::fill(k.begin(), k.end(), 0xAA);
    // h, 32 bytes of 0x01, doubles as a valid key here and below, which leaves the order's leading
    // zero as the reason for refusal.
    EXPECT_FALSE(ZRfc6979::GenerateK(0, q0.data(), 33, h.data(), 32, h.data(), 32, k.data()));
    EXPECT_TRUE(zeroed(33));
    // A 73-byte order writes nothing.
    std::vector<uint8_t> q73(73, 0xFF);
    std::fill(k.begin(), k.end(), 0xAA);
    EXPECT_FALSE(ZRfc6979::GenerateK(0, q73.data(), 73, h.data(), 32, h.data(), 32, k.data()));
    EXPECT_EQ(k[0], 0xAA);
    // Bad selector, null hash, null extra with a length.
    EXPECT_FALSE(ZRfc6979::GenerateK(3, q.data(), 32, h.data(), 32, h.data(), 32, k.data()));
    // The generator refuses a null hash even at length 0, unlike signHash, which accepts that
    // combination.
    EXPECT_FALSE(ZRfc6979::GenerateK(0, q.data(), 32, h.data(), 32, nullptr, 0, k.data()));
    EXPECT_FALSE(ZRfc6979::GenerateKWithExtra(0, q.data(), 32, h.data(), 32, h.data(), 32, nullptr,
                                              4, k.data()));
    EXPECT_TRUE(ZRfc6979::GenerateKWithExtra(0, q.data(), 32, h.data(), 32, h.data(), 32, nullptr,
                                             0, k.data()));
}

// bits2int on orders that are not whole bytes: python3-ecdsa's RFC 6979 as
// reference on the 521-bit order with SHA-512 and short hashes.
TEST(ZRfc6979, OddBitLengthOrder) {
    // The first line printed is the order and the rest are rows. 66 bytes hold 528 bits, so a
    // candidate has to be shifted right by 7 to fit the 521-bit order.
    const char* script = R"(
import os, hashlib, ecdsa
from ecdsa.rfc6979 import generate_k
n = ecdsa.NIST521p.order
print(n.to_bytes(66, 'big').hex())
for i in range(8):
    d = int.from_bytes(os.urandom(66), 'big') % (n - 1) + 1
    h = [hashlib.sha512, hashlib.sha256][i % 2]
    digest = h(os.urandom(4)).digest()
    print(d.to_bytes(66, 'big').hex(), i % 2, digest.hex(), generate_k(n, d, h, digest).to_bytes(66, 'big').hex())
)";
    int rc = -1;
    std::istringstream lines(ztest::RunPython(script, "", &rc));
    ASSERT_EQ(rc, 0);
    std::string order;
    ASSERT_TRUE(lines >> order);
    auto q = FromHex(order);
    ASSERT_EQ(q.size(), 66u);
    int n = 0;
    for (std::string d, which, digest, k; lines >> d >> which >> digest >> k; ++n) {
        auto dv = FromHex(d), h = FromHex(digest);
        std::vector<uint8_t> out(66);
        // Even rows use SHA-512, selector 2, and odd rows SHA-256, selector 0. Both digests are
        // shorter than the order.
        ASSERT_TRUE(ZRfc6979::GenerateK(which == "0" ? 2 : 0, q.data(), 66, dv.data(), 66, h.data(),
                                        (int32_t)h.size(), out.data()));
        EXPECT_EQ(ToHex(out), k);
    }
    EXPECT_EQ(n, 8);
}

} // namespace
