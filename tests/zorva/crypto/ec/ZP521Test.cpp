/*
 * Checks P-521 signature verification and hash reduction against values that Python computes at
 * run time. The first test gets one fresh key and signature, proves that the pair verifies, and
 * only then spoils single fields, so a refusal can be traced to the spoiled field. Keys and
 * signatures are two 66-byte big-endian numbers back to back, while a reduced hash is 17 32-bit
 * words, lowest first.
 */
#include "ZNistCurve.h"

#include <gtest/gtest.h>

#include <sstream>

#include "ZTestSupport.h"

namespace {

using ztest::FromHex;

// One signature from python3 cryptography, then each field pushed out of range.
TEST(ZP521, RangeChecksOnKeyAndSignature) {
    const char* script = R"(
import hashlib
from cryptography.hazmat.primitives.asymmetric import ec, utils
from cryptography.hazmat.primitives import hashes
k = ec.generate_private_key(ec.SECP521R1())
digest = hashlib.sha512(b'abc').digest()
r, s = utils.decode_dss_signature(k.sign(digest, ec.ECDSA(utils.Prehashed(hashes.SHA512()))))
n = k.public_key().public_numbers()
print((n.x.to_bytes(66, 'big') + n.y.to_bytes(66, 'big')).hex(), digest.hex(),
      (r.to_bytes(66, 'big') + s.to_bytes(66, 'big')).hex())
)";
    int rc = -1;
    std::istringstream out(ztest::RunPython(script, "", &rc));
    ASSERT_EQ(rc, 0);
    std::string pubHex, digestHex, sigHex;
    ASSERT_TRUE(out >> pubHex >> digestHex >> sigHex);
    auto pub = FromHex(pubHex), sig = FromHex(sigHex);
    // SHA-512 gives 64 bytes; two zero bytes in front widen it to the 66-byte big-endian field.
    auto hash = FromHex("0000" + digestHex);
    ASSERT_TRUE(ZP521::Verify(pub.data(), hash.data(), sig.data()));

    // Offsets 0 and 66 are the top bytes of the two numbers. A 521-bit value uses only bit 0 there
    // (65 * 8 + 1), so setting bit 1 puts the number at 2^521 or more, above both n and p.
    for (size_t at : {0u, 66u}) {
        auto badSig = sig, badPub = pub;
        badSig[at] |= 2;
        badPub[at] |= 2;
        EXPECT_FALSE(ZP521::Verify(pub.data(), hash.data(), badSig.data()));
        EXPECT_FALSE(ZP521::Verify(badPub.data(), hash.data(), sig.data()));
    }
    // x = p: all 521 bits set.
    auto xIsP = pub;
    xIsP[0] = 1;
    // Stops before byte 66, so y keeps its value and only x changes.
    std::fill(xIsP.begin() + 1, xIsP.begin() + 66, 0xFF);
    EXPECT_FALSE(ZP521::Verify(xIsP.data(), hash.data(), sig.data()));
    EXPECT_FALSE(ZP521::Verify(nullptr, hash.data(), sig.data()));
    EXPECT_FALSE(ZP521::Verify(pub.data(), nullptr, sig.data()));
    EXPECT_FALSE(ZP521::Verify(pub.data(), hash.data(), nullptr));
}

// Hash values from 2^521 up fold back modulo n.
TEST(ZP521, ReduceHashFoldsHighBits) {
    std::vector<uint8_t> ones(66, 0xFF), seven(66, 0);
    seven[65] = 7;
    uint32_t a[17], b[17];
    // 2^528 - 1 mod n, python3-ecdsa's order as reference.
    ZP521::ReduceHash(a, ones.data());
    const char* script = R"(
import ecdsa
n = ecdsa.NIST521p.order
print(((2**528 - 1) % n).to_bytes(68, 'little').hex())
)";
    int rc = -1;
    std::string ref = ztest::RunPython(script, "", &rc);
    ASSERT_EQ(rc, 0);
    // 68 bytes are 136 hex digits; the cut drops the newline from print.
    auto refBytes = FromHex(ref.substr(0, 136));
    for (int i = 0; i < 17; ++i) {
        // The cast keeps a top byte of 0x80 or more from overflowing a signed int when shifted by
        // 24.
        uint32_t w = refBytes[4 * i] | refBytes[4 * i + 1] << 8 | refBytes[4 * i + 2] << 16 |
                     (uint32_t)refBytes[4 * i + 3] << 24;
        EXPECT_EQ(a[i], w) << i;
    }
    ZP521::ReduceHash(b, seven.data());
    EXPECT_EQ(b[0], 7u);
}

} // namespace
