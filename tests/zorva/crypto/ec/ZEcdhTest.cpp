/*
 * Runs the ECDH and public-key functions of three NIST curves against published vectors, keys
 * freshly made by Python, and hand-built bad input. The parameterised tests reach a curve through
 * one record of function pointers and constants, so each test body is written once and derives its
 * buffer sizes from the record's width. Outputs are often filled with 0xAA before a call that
 * should fail, so that the zeros expected afterwards must have been written by that call. The CAVP
 * test picks the record from each vector's section name and repeats the whole set on every CPU
 * path it is handed.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "EcTestHelpers.h"
#include "ZCpuPaths.h"
#include "ZNistCurve.h"
#include "ZTestJson.h"
#include "ZTestSupport.h"

namespace {

using ztest::FromHex;
using ztest::ToHex;

// Scalars and coordinates are big-endian and exactly width bytes long. Points are x || y without
// the 04 prefix, so they take 2 * width bytes. Both functions report failure by returning false.
struct EcdhCurve {
    const char* name;
    // Bytes per coordinate, rounded up: 521 bits need 66 bytes.
    int width;
    bool (*publicKey)(const uint8_t*, uint8_t*);
    bool (*ecdh)(const uint8_t*, const uint8_t*, uint8_t*);
    // Must have all 2 * width digits, because the decoded bytes are passed directly as a scalar.
    const char* order; // n, hex
    // Compared as text with ToHex output, so leading zeros and letter case matter.
    const char* prime; // p, hex
};

const EcdhCurve kP256{"p256",
                      32,
                      ZP256::PublicKey,
                      ZP256::Ecdh,
                      "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551",
                      "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff"};
const EcdhCurve kP384{
    "p384",
    48,
    ZP384::PublicKey,
    ZP384::Ecdh,
    "ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf581a0db248b0a77a"
    "ecec196accc52973",
    "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff0000000000"
    "000000ffffffff"};

const EcdhCurve kP521{"p521",
                      66,
                      ZP521::PublicKey,
                      ZP521::Ecdh,
                      "01ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
                      "fa51868783bf2f966b7fcc0148f709a5d03bb5c9b8899c47aebb6fb71e91386409",
                      "01ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
                      "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"};

class ZEcdh : public ::testing::TestWithParam<EcdhCurve> {};
// Separate from ZEcdh because it runs on fewer curves: the test's file name knows just widths 32
// and 48, and any other width would load the P-384 vectors.
class ZEcdhWycheproof : public ::testing::TestWithParam<EcdhCurve> {};

// The point is taken from the end of the key's DER (an uncompressed point in
// its BIT STRING); judging the key's ASN.1 and curve parameters belongs to
// the certificate code. What the curve code must get right: every point-level
// verdict, and the shared value of every case that has one.
TEST_P(ZEcdhWycheproof, Vectors) {
    const EcdhCurve& c = GetParam();
    std::string file =
        std::string("wycheproof/ecdh_secp") + (c.width == 32 ? "256" : "384") + "r1_test.json";
    auto doc = ztest::LoadJson(ztest::TestDataPath(file));
    ASSERT_FALSE(doc.is_null());
    // 04 || x || y: 65 bytes for P-256, 97 for P-384.
    size_t pointLen = 2 * c.width + 1;
    int computed = 0;
    for (const auto& g : doc["testGroups"]) {
        for (const auto& t : g["tests"]) {
            SCOPED_TRACE(t["tcId"].get<int>());
            auto spki = FromHex(t["public"]);
            auto priv = FromHex(t["private"]);
            // Private values may carry a leading zero byte or be short.
            std::vector<uint8_t> d(c.width, 0);
            // Right-aligns the value in d. A 33-byte value gives skip = 1 and loses its first
            // byte; a 31-byte one gives skip = 0 and leaves d[0] zero.
            size_t skip = priv.size() > d.size() ? priv.size() - d.size() : 0;
            std::copy(priv.begin() + skip, priv.end(), d.end() - (priv.size() - skip));
            // Looks backwards from the point for the BIT STRING header: tag 03, one length byte,
            // 00 unused bits, then 04. The length is 66 or 98 here, below 128, so it fits in one
            // byte and the tag sits three bytes before the point. The size test comes first to
            // keep these reads inside the buffer.
            bool hasPoint = spki.size() > pointLen + 3 && spki[spki.size() - pointLen] == 0x04 &&
                            spki[spki.size() - pointLen - 1] == 0x00 &&
                            spki[spki.size() - pointLen - 3] == 0x03;
            std::string expected = t["shared"];
            std::set<std::string> flags(t["flags"].begin(), t["flags"].end());
            bool pointLevelInvalid = flags.count("InvalidCurveAttack") ||
                                     flags.count("WrongCurve") ||
                                     flags.count("ModifiedPublicPoint");
            // A key without an uncompressed point at its end is skipped, but a vector marked valid
            // must not disappear this way.
            if (!hasPoint) {
                EXPECT_NE(t["result"], "valid");
                continue;
            }
            std::vector<uint8_t> out(c.width, 0xAA);
            bool ok = c.ecdh(d.data(), spki.data() + spki.size() - pointLen + 1, out.data());
            // Rejection is demanded just for faults in the point itself. A vector that is invalid
            // for its encoding may still carry a good point; if the call then succeeds, the secret
            // must match.
            if (t["result"] == "invalid" && pointLevelInvalid) {
                EXPECT_FALSE(ok) << t["comment"];
                EXPECT_EQ(ToHex(out), ectest::Zeros(c.width));
            } else if (t["result"] == "valid" || ok) {
                // "acceptable" cases with a damaged DER may also damage the point.
                EXPECT_TRUE(ok) << t["comment"];
                EXPECT_EQ(ToHex(out), expected);
                ++computed;
            }
        }
    }
    // Keeps the test from passing when nearly all vectors were skipped.
    EXPECT_GT(computed, 300);
}

// Returns the buffer even on failure, so callers can check what was left in it; ok carries the
// verdict.
std::vector<uint8_t> Pub(const EcdhCurve& c, const std::vector<uint8_t>& d, bool* ok) {
    std::vector<uint8_t> out(2 * c.width, 0xAA);
    *ok = c.publicKey(d.data(), out.data());
    return out;
}

// Subtracts a small v from a big-endian number, with v turning into the borrow after the first
// byte. For example 0x0100 - 1: the last byte gives -1, stored as FF with borrow 1, and the next
// gives 00, so the result is 0x00FF.
std::vector<uint8_t> Minus(const std::string& hex, int v) {
    auto b = FromHex(hex);
    for (int i = (int)b.size() - 1; i >= 0 && v; --i) {
        int x = b[i] - v;
        b[i] = (uint8_t)x;
        v = x < 0 ? 1 : 0;
    }
    return b;
}

TEST_P(ZEcdh, ScalarRange) {
    const EcdhCurve& c = GetParam();
    bool ok;
    // A private scalar must lie in 1 to n - 1, so this tries zero, n itself and the largest value
    // that fits the width.
    for (auto d : {std::vector<uint8_t>(c.width, 0), FromHex(c.order),
                   std::vector<uint8_t>(c.width, 0xFF)}) {
        auto pub = Pub(c, d, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(ToHex(pub), ectest::Zeros(2 * c.width));
        std::vector<uint8_t> out(c.width, 0xAA);
        std::vector<uint8_t> one(c.width, 0);
        one.back() = 1;
        // The peer point is a good one, so the failure below can come only from d.
        auto g = Pub(c, one, &ok);
        EXPECT_FALSE(c.ecdh(d.data(), g.data(), out.data()));
        EXPECT_EQ(ToHex(out), ectest::Zeros(c.width));
    }
    // d = 1 gives G, d = n - 1 gives -G: same x, y + y' = p.
    std::vector<uint8_t> one(c.width, 0);
    one.back() = 1;
    auto g = Pub(c, one, &ok);
    ASSERT_TRUE(ok);
    auto neg = Pub(c, Minus(c.order, 1), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ToHex(neg.data(), c.width), ToHex(g.data(), c.width));
    auto y = std::vector<uint8_t>(g.begin() + c.width, g.end());
    auto negY = std::vector<uint8_t>(neg.begin() + c.width, neg.end());
    int carry = 0;
    std::vector<uint8_t> sum(c.width);
    // Adds the two y values as plain integers from the last byte up. No reduction is needed: y and
    // p - y add up to exactly p, which fits the width, so the final carry is zero.
    for (int i = c.width - 1; i >= 0; --i) {
        int s = y[i] + negY[i] + carry;
        sum[i] = (uint8_t)s;
        carry = s >> 8;
    }
    EXPECT_EQ(ToHex(sum), c.prime);
    EXPECT_FALSE(c.publicKey(one.data(), nullptr));
    std::vector<uint8_t> out(2 * c.width, 0xAA);
    // With a null scalar the output must still be cleared.
    EXPECT_FALSE(c.publicKey(nullptr, out.data()));
    EXPECT_EQ(ToHex(out), ectest::Zeros(2 * c.width));
}

TEST_P(ZEcdh, PeerPointChecks) {
    const EcdhCurve& c = GetParam();
    std::vector<uint8_t> two(c.width, 0);
    two.back() = 2;
    bool ok;
    std::vector<uint8_t> one(c.width, 0);
    one.back() = 1;
    auto g = Pub(c, one, &ok);
    std::vector<uint8_t> out(c.width);
    // 2 * G computed as a shared secret must equal the x of the public key for d = 2, which ties
    // the two functions together.
    ASSERT_TRUE(c.ecdh(two.data(), g.data(), out.data()));
    auto twoG = Pub(c, two, &ok);
    EXPECT_EQ(ToHex(out), ToHex(twoG.data(), c.width));

    // For a given x just y and p - y are on the curve, so flipping the lowest bit of G's y leaves
    // it.
    auto offCurve = g;
    offCurve.back() ^= 1;
    // Coordinates run from 0 to p - 1, so p itself must be refused and not taken as 0.
    auto xIsP = g;
    auto p = FromHex(c.prime);
    std::copy(p.begin(), p.end(), xIsP.begin());
    auto yIsP = g;
    std::copy(p.begin(), p.end(), yIsP.begin() + c.width);
    for (const auto& bad : {offCurve, xIsP, yIsP}) {
        // Refilled on each pass, since the previous one left zeros that would satisfy the check.
        std::fill(out.begin(), out.end(), 0xAA);
        EXPECT_FALSE(c.ecdh(two.data(), bad.data(), out.data()));
        EXPECT_EQ(ToHex(out), ectest::Zeros(c.width));
    }
    EXPECT_FALSE(c.ecdh(two.data(), nullptr, out.data()));
    EXPECT_FALSE(c.ecdh(two.data(), g.data(), nullptr));
}

// Random keys against python3 cryptography: public keys and shared secrets.
TEST_P(ZEcdh, MatchesPythonCryptography) {
    const EcdhCurve& c = GetParam();
    // Each output line holds a's private key, b's point as x || y, b's private key and the shared
    // secret. Fixed-width to_bytes keeps leading zeros, which the text comparisons rely on.
    std::string script = std::string(R"(
from cryptography.hazmat.primitives.asymmetric import ec
curve = ec.)") +
                         (c.width == 32   ? "SECP256R1"
                          : c.width == 48 ? "SECP384R1"
                                          : "SECP521R1") +
                         R"(()
w = (curve.key_size + 7) // 8
for _ in range(20):
    a, b = ec.generate_private_key(curve), ec.generate_private_key(curve)
    n = b.public_key().public_numbers()
    print(a.private_numbers().private_value.to_bytes(w, 'big').hex(),
          (n.x.to_bytes(w, 'big') + n.y.to_bytes(w, 'big')).hex(),
          b.private_numbers().private_value.to_bytes(w, 'big').hex(),
          a.exchange(ec.ECDH(), b.public_key()).hex())
)";
    int rc = -1;
    std::istringstream lines(ztest::RunPython(script, "", &rc));
    ASSERT_EQ(rc, 0);
    int n = 0;
    for (std::string a, pubB, b, shared; lines >> a >> pubB >> b >> shared; ++n) {
        bool ok;
        EXPECT_EQ(ToHex(Pub(c, FromHex(b), &ok)), pubB);
        std::vector<uint8_t> out(c.width);
        // The FromHex temporaries live until the end of the full expression, so their data
        // pointers stay valid during the call.
        EXPECT_TRUE(c.ecdh(FromHex(a).data(), FromHex(pubB).data(), out.data()));
        EXPECT_EQ(ToHex(out), shared);
    }
    // Catches output that ended early or could not be split into four fields.
    EXPECT_EQ(n, 20);
}

INSTANTIATE_TEST_SUITE_P(Curves, ZEcdh, ::testing::Values(kP256, kP384, kP521),
                         [](const auto& p) { return std::string(p.param.name); });
INSTANTIATE_TEST_SUITE_P(Curves, ZEcdhWycheproof, ::testing::Values(kP256, kP384),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace

namespace {

// CAVP KAS ECC (static unified, Z only): both directions give Z, the key
// pair matches, and each kind of damage is caught where it should be.
TEST(ZEcdhCavp, KasZZOnly) {
    auto records = ectest::ReadCavp(ztest::CryptoVectorsDir() +
                                    "/asymmetric/ECDH/KASValidityTest_ECCStaticUnified_NOKC_"
                                    "ZZOnly_init.fax");
    // On each path of the P-256 field arithmetic (MULX/ADX and portable).
    ztest::ForEachCpuPath(ZCpu::kBmi2Adx, [&](const std::string& path) {
        SCOPED_TRACE(path);
        int checked = 0;
        for (const auto& r : records) {
            // rfind with position 0 is a prefix test; sections for other curves give null and are
            // skipped.
            const EcdhCurve* c = r.section.rfind("EC ", 0) == 0   ? &kP256
                                 : r.section.rfind("ED ", 0) == 0 ? &kP384
                                 : r.section.rfind("EE ", 0) == 0 ? &kP521
                                                                  : nullptr;
            if (!c || !r.fields.count("Result")) continue;
            SCOPED_TRACE(r.section + " COUNT " + r.fields.at("COUNT"));
            int w = c->width;
            auto f = [&](const char* key) { return FromHex(ectest::FitHex(r.fields.at(key), w)); };
            auto point = [&](const char* x, const char* y) {
                auto p = f(x), py = f(y);
                p.insert(p.end(), py.begin(), py.end());
                return p;
            };
            auto dIut = f("dsIUT"), dCavs = f("dsCAVS");
            auto qIut = point("QsIUTx", "QsIUTy"), qCavs = point("QsCAVSx", "QsCAVSy");
            std::string z = ectest::FitHex(r.fields.at("Z"), w);
            std::vector<uint8_t> z1(w), z2(w), pub(2 * w);
            // Each side's private key meets the other side's public key, so undamaged records give
            // the same Z twice.
            bool ok1 = c->ecdh(dIut.data(), qCavs.data(), z1.data());
            bool ok2 = c->ecdh(dCavs.data(), qIut.data(), z2.data());
            bool pubOk = c->publicKey(dIut.data(), pub.data()) && pub == qIut;
            // Skips the three characters before the number; stoi stops at the first character that
            // is not a digit.
            int reason = std::stoi(r.fields.at("Result").substr(3));
            switch (reason) {
            case 0:
            case 13:
                EXPECT_TRUE(ok1 && ok2 && pubOk);
                EXPECT_EQ(ToHex(z1), z);
                EXPECT_EQ(ToHex(z2), z);
                break;
            // Here the QsCAVS point must be refused; in cases 5 and 6 it is the QsIUT point.
            case 1:
            case 2:
                EXPECT_FALSE(ok1);
                break;
            case 5:
            case 6:
                EXPECT_FALSE(ok2);
                break;
            case 7:
                EXPECT_FALSE(pubOk);
                break;
            // The recorded Z is the damaged part, so the computed one must differ from it.
            case 8:
                EXPECT_NE(ToHex(z1), z);
                break;
            default:
                ADD_FAILURE() << "unknown result " << r.fields.at("Result");
            }
            ++checked;
        }
        // Counted afresh on each path, so no path can pass by skipping records.
        EXPECT_EQ(checked, 90);
    });
}

} // namespace
