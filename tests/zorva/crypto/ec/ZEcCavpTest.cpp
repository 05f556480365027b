/*
 * Runs NIST's ECDSA vector files through signature verification and public key derivation on
 * P-256, P-384 and P-521, with derivation left out for P-521. OurRecords reads a file, keeps the
 * sections of these curves and pairs each record with a Python-computed digest; VerifyRecord then
 * fits the hex fields to the curve width and calls the matching class. Digests are computed once,
 * before the loop over processor paths, so each path checks the same inputs.
 */
#include <gtest/gtest.h>

#include "EcTestHelpers.h"
#include "ZCpuPaths.h"
#include "ZNistCurve.h"
#include "ZTestSupport.h"

namespace {

using ectest::CavpRecord;
using ectest::FitHex;
using ztest::FromHex;
using ztest::ToHex;

std::string Path(const std::string& file) {
    return ztest::CryptoVectorsDir() + "/asymmetric/ECDSA/FIPS_186-3/" + file;
}

// Bytes per field element; 521 bits round up to 66. Zero marks a curve that is not tested, and
// callers use it to skip records.
int Width(const std::string& curve) {
    return curve == "P-256" ? 32 : curve == "P-384" ? 48 : curve == "P-521" ? 66 : 0;
}

// Verification as the callers do it: the digest is fitted to the curve
// width (P-521 takes it left-padded to 66 bytes).
bool VerifyRecord(const std::string& curve, const std::string& digest, const CavpRecord& r) {
    int w = Width(curve);
    // Key and signature are each two fixed-width halves, X then Y and R then S, so P-256 takes 64
    // bytes for each. FitHex evens out values written with fewer or more digits.
    auto pub = FromHex(FitHex(r.fields.at("Qx"), w) + FitHex(r.fields.at("Qy"), w));
    auto sig = FromHex(FitHex(r.fields.at("R"), w) + FitHex(r.fields.at("S"), w));
    auto hash = FromHex(digest);
    if (w == 32)
        return ZP256::VerifyHash(pub.data(), hash.data(), (int32_t)hash.size(), sig.data());
    if (w == 48)
        return ZP384::VerifyHash(pub.data(), hash.data(), (int32_t)hash.size(), sig.data());
    // A 20-byte SHA-1 digest gets 46 zero bytes in front, a 64-byte SHA-512 digest gets 2.
    auto h66 = FromHex(ectest::Zeros(66 - hash.size()) + digest);
    return ZP521::Verify(pub.data(), h66.data(), sig.data());
}

// Records of our curves with the digest of their message.
std::vector<std::pair<CavpRecord, std::string>> OurRecords(const std::string& file) {
    std::vector<CavpRecord> all = ectest::ReadCavp(Path(file)), ours;
    std::vector<std::string> algos, msgs;
    for (const CavpRecord& r : all) {
        auto comma = r.section.find(',');
        if (comma == std::string::npos || !Width(r.section.substr(0, comma))) continue;
        std::string sha = r.section.substr(comma + 1); // "SHA-384"
        // Dropping the four characters "SHA-" turns "SHA-384" into hashlib's "sha384".
        algos.push_back("sha" + sha.substr(4) == "sha1" ? "sha1" : "sha" + sha.substr(4));
        msgs.push_back(r.fields.at("Msg"));
        ours.push_back(r);
    }
    auto digests = ectest::PythonDigests(algos, msgs);
    std::vector<std::pair<CavpRecord, std::string>> out;
    for (size_t i = 0; i < ours.size() && i < digests.size(); ++i)
        out.emplace_back(ours[i], digests[i]);
    // PythonDigests returns nothing on failure, which would leave no pairs to test; the count
    // check makes that a failure.
    EXPECT_EQ(out.size(), ours.size());
    return out;
}

// On each path of the P-256 field products (MULX/ADX and portable).
TEST(ZEcdsaCavp, SigVer) {
    auto records = OurRecords("SigVer.rsp");
    ASSERT_EQ(records.size(), 15u * 15u); // 3 curves x 5 hashes x 15 cases
    ztest::ForEachCpuPath(ZCpu::kBmi2Adx, [&](const std::string& path) {
        for (const auto& [r, digest] : records) {
            SCOPED_TRACE(path + " " + r.section + " R = " + r.fields.at("R"));
            // Only the first letter of the result matters, so any text after it is ignored.
            // Records that do not start with P must be rejected by the verifier.
            bool pass = r.fields.at("Result")[0] == 'P';
            EXPECT_EQ(VerifyRecord(r.section.substr(0, 5), digest, r), pass);
        }
    });
}

// Signatures made with known nonces: each verifies, and the key pair matches.
TEST(ZEcdsaCavp, SigGen) {
    auto records = OurRecords("SigGen.txt");
    ASSERT_GT(records.size(), 100u);
    ztest::ForEachCpuPath(ZCpu::kBmi2Adx, [&](const std::string& path) {
        for (const auto& [r, digest] : records) {
            // The curve name is the first five characters of a section such as "P-256,SHA-384".
            std::string curve = r.section.substr(0, 5);
            SCOPED_TRACE(path + " " + r.section + " d = " + r.fields.at("d"));
            EXPECT_TRUE(VerifyRecord(curve, digest, r));
            int w = Width(curve);
            if (w == 66) continue; // no key derivation on P-521
            auto d = FromHex(FitHex(r.fields.at("d"), w));
            std::vector<uint8_t> pub(2 * w);
            EXPECT_TRUE(w == 32 ? ZP256::PublicKey(d.data(), pub.data())
                                : ZP384::PublicKey(d.data(), pub.data()));
            EXPECT_EQ(ToHex(pub), FitHex(r.fields.at("Qx"), w) + FitHex(r.fields.at("Qy"), w));
        }
    });
}

TEST(ZEcdsaCavp, KeyPair) {
    int n = 0;
    for (const CavpRecord& r : ectest::ReadCavp(Path("KeyPair.rsp"))) {
        // The section must be a bare curve name here. ReadCavp does not treat "[B." lines as
        // headers, so the curve stays in force past them.
        int w = Width(r.section);
        if ((w != 32 && w != 48) || !r.fields.count("d")) continue;
        auto d = FromHex(FitHex(r.fields.at("d"), w));
        std::vector<uint8_t> pub(2 * w);
        ASSERT_TRUE(w == 32 ? ZP256::PublicKey(d.data(), pub.data())
                            : ZP384::PublicKey(d.data(), pub.data()));
        EXPECT_EQ(ToHex(pub), FitHex(r.fields.at("Qx"), w) + FitHex(r.fields.at("Qy"), w));
        ++n;
    }
    // An unreadable file yields no records and would skip the loop, so the count keeps the test
    // from passing without checking a key.
    EXPECT_EQ(n, 20);
}

} // namespace
