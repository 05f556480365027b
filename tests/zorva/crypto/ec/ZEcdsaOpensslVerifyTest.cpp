// ECDSA verification of fresh keys and signatures made by the openssl
// command line on all three curves: each verifies, (r, n - s) verifies
// too, and a changed hash, r or key does not.
#include <gtest/gtest.h>

#include <sstream>

#include "ZEcdsaSig.h"
#include "ZNistCurve.h"
#include "ZTestSupport.h"

namespace {

using ztest::FromHex;

// One line per signature: curve, public point (04 || x || y), digest, DER.
const char kScript[] = R"sh(set -e
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
cd "$d"
hex() { od -An -v -tx1 | tr -d ' \n'; }
for spec in prime256v1:sha256:65 secp384r1:sha384:97 secp521r1:sha512:133; do
  IFS=: read -r curve md len <<EOF
$spec
EOF
  for key in 1 2 3; do
    openssl ecparam -name "$curve" -genkey -noout -out k.pem
    pub=$(openssl ec -in k.pem -pubout -outform DER 2>/dev/null | tail -c "$len" | hex)
    for msg in 1 2 3 4 5 6; do
      head -c $((msg * 37 + key)) /dev/urandom > m
      echo "$curve $pub $(openssl dgst -"$md" -binary m | hex) $(openssl dgst -"$md" -sign k.pem m | hex)"
    done
  done
done
)sh";

// pub keeps its leading 04 byte, and der is the signature as openssl wrote it.
struct Case {
    std::string curve;
    std::vector<uint8_t> pub, digest, der;
};

std::vector<Case> OpensslCases() {
    int code = -1;
    std::string out = ztest::RunCommand("sh -s", kScript, &code);
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. The caller's count
    // check stops the test if lines are lacking.
    EXPECT_EQ(code, 0) << out;
    std::vector<Case> cases;
    std::istringstream lines(out);
    std::string curve, pub, digest, der;
    while (lines >> curve >> pub >> digest >> der)
        cases.push_back({curve, FromHex(pub), FromHex(digest), FromHex(der)});
    return cases;
}

// verify takes x || y without the 04, a hash of width bytes, and r || s at width bytes each.
struct Verifier {
    int width;
    bool (*verify)(const uint8_t* pub, const uint8_t* hash, const uint8_t* sig);
    const char* order; // n, hex
};

Verifier VerifierOf(const std::string& curve) {
    if (curve == "prime256v1")
        return {32, ZP256::Verify,
                "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"};
    if (curve == "secp384r1")
        return {48, ZP384::Verify,
                "ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf581a0db248b0a77a"
                "ecec196accc52973"};
    // Any other name lands here; the script emits just three curve names.
    return {66, ZP521::Verify,
            "01fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffa51868783bf2f"
            "966b7fcc0148f709a5d03bb5c9b8899c47aebb6fb71e91386409"};
}

// a - b over equal-length big-endian byte strings (a >= b).
std::vector<uint8_t> VerifyMinus(const std::vector<uint8_t>& a, const uint8_t* b) {
    std::vector<uint8_t> out(a.size());
    int borrow = 0;
    // Testing before decrementing lets the unsigned index reach 0 without wrapping in the body.
    for (size_t i = a.size(); i-- > 0;) {
        int v = a[i] - b[i] - borrow;
        borrow = v < 0;
        // For example 0x51 - 0x60 is -15, stored as 241 (0xF1) with a borrow of 1 for the next
        // byte.
        out[i] = (uint8_t)(v + 256 * borrow);
    }
    return out;
}

TEST(ZEcdsaOpenssl, FreshSignaturesVerifyAndChangedOnesDoNot) {
    std::vector<Case> cases = OpensslCases();
    // 3 curves, 3 keys each, 6 messages per key. The choice of another key below relies on this
    // order.
    ASSERT_EQ(cases.size(), 54u);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& t = cases[i];
        // Keys and signatures are new on each run, so the trace must show them for a failure to be
        // studied.
        SCOPED_TRACE(t.curve + " " + ztest::ToHex(t.pub) + " " + ztest::ToHex(t.der));
        Verifier v = VerifierOf(t.curve);
        ASSERT_EQ(t.pub.size(), (size_t)(2 * v.width + 1));
        // A 64-byte digest is left-padded to P-521's 66 bytes; others are cut.
        std::vector<uint8_t> hash(v.width, 0);
        size_t n = std::min(t.digest.size(), hash.size());
        std::copy(t.digest.begin(), t.digest.begin() + n, hash.end() - n);
        std::vector<uint8_t> rs(2 * v.width);
        ASSERT_TRUE(ZEcdsaSig::FromDer(t.der.data(), (int32_t)t.der.size(), rs.data(),
                                       rs.data() + v.width, v.width));
        const uint8_t* pub = t.pub.data() + 1;
        EXPECT_TRUE(v.verify(pub, hash.data(), rs.data()));

        std::vector<uint8_t> mirrored = rs;
        // Negating s negates the point the verifier computes, which keeps its x, so r still
        // matches.
        std::vector<uint8_t> negS = VerifyMinus(FromHex(v.order), rs.data() + v.width);
        std::copy(negS.begin(), negS.end(), mirrored.begin() + v.width);
        EXPECT_TRUE(v.verify(pub, hash.data(), mirrored.data()));

        std::vector<uint8_t> changed = hash;
        // Moves the flipped bit with i: i = 10 flips bit 2 of the third byte from the end. The
        // last 8 bytes are digest and not padding on all three curves.
        changed[v.width - 1 - i % 8] ^= (uint8_t)(1 << (i % 8));
        EXPECT_FALSE(v.verify(pub, changed.data(), rs.data()));
        changed = rs;
        // The last byte of r, which fills the first width bytes.
        changed[v.width - 1] ^= 1;
        EXPECT_FALSE(v.verify(pub, hash.data(), changed.data()));
        // Each curve has 18 cases in a row, 6 per key. Keys 1 and 2 step forward by 6, key 3 goes
        // back by 12 to key 1: i = 13 gives 1, i = 20 gives 26.
        const Case& other = cases[i % 18 < 12 ? i + 6 : i - 12]; // same curve, next key
        ASSERT_EQ(other.curve, t.curve);
        EXPECT_FALSE(v.verify(other.pub.data() + 1, hash.data(), rs.data()));
    }
}

} // namespace
