// RSA signatures against published vectors: Wycheproof for verification,
// NIST CAVP for verification and for deterministic signing.
#include "ZRsaPkcs1.h"
#include "ZRsaPss.h"
#include "ZRsaTestKeys.h"

#include "ZTestSupport.h"

#include "ZTestJson.h"
#include <gtest/gtest.h>

namespace {

using rsatest::Bytes;

// The files of both revisions are read from this one folder, also those with 186-3 in their name.
std::string Cavp(const char* name) {
    return ztest::CryptoVectorsDir() + "/asymmetric/RSA/FIPS_186-2/" + name;
}

// at() throws when a record lacks the field, so a misread file cannot pass as an empty number or
// message.
Bytes Hex(const std::map<std::string, std::string>& r, const char* key) {
    return ztest::FromHex(r.at(key));
}

// Counts tests by the verdict the file expects, not by our answer, so the callers can see that
// both kinds were present.
struct WycheproofCounts {
    int valid = 0, rejected = 0;
};

// Wycheproof verification file: `check` answers one test on the group's key.
template <typename Check>
WycheproofCounts RunWycheproof(const char* file, Check check) {
    WycheproofCounts counts;
    const nlohmann::json j =
        ztest::LoadJson(ztest::TestDataPath(std::string("wycheproof/") + file));
    // EXPECT and an early return, because ASSERT needs a function that returns void. The zero
    // counts then fail the callers' checks as well.
    EXPECT_TRUE(j.is_object()) << file;
    if (!j.is_object()) return counts;
    for (const auto& g : j["testGroups"]) {
        ZRsaKey key;
        rsatest::Load(&key, ztest::FromHex(g["publicKey"]["modulus"]),
                      ztest::FromHex(g["publicKey"]["publicExponent"]));
        // The name may be written with hyphens, which FindHash drops. A hash it does not know is
        // reported and its group skipped, since the checks use the table entry.
        const rsatest::Hash* hash = rsatest::FindHash(g["sha"]);
        EXPECT_NE(hash, nullptr);
        if (!hash) continue;
        for (const auto& t : g["tests"]) {
            const Bytes msg = ztest::FromHex(t["msg"]), sig = ztest::FromHex(t["sig"]);
            const bool ok = check(g, *hash, key, msg, sig);
            // "acceptable" is a legacy encoding without the NULL parameters;
            // only the exact encoding is accepted.
            const bool want = t["result"] == "valid";
            EXPECT_EQ(ok, want) << file << " tcId " << t["tcId"] << " " << t["comment"];
            (want ? counts.valid : counts.rejected)++;
        }
    }
    return counts;
}

// The group argument is left unused: for PKCS #1 v1.5 the hash, the key and the signature settle
// the answer.
TEST(ZRsaSignatureVectors, WycheproofPkcs1) {
    for (const char* file :
         {"rsa_signature_2048_sha256_test.json", "rsa_signature_3072_sha384_test.json",
          "rsa_signature_4096_sha512_test.json"}) {
        const WycheproofCounts c =
            RunWycheproof(file, [](const nlohmann::json&, const rsatest::Hash& h,
                                   const ZRsaKey& key, const Bytes& msg, const Bytes& sig) {
                return h.verifyPkcs1(&key, msg.data(), int32_t(msg.size()), sig.data(),
                                     int32_t(sig.size()));
            });
        // With both counts above zero, neither a verifier that accepts everything nor one that
        // refuses everything can pass, and a file without tests fails too.
        EXPECT_GT(c.valid, 0) << file;
        EXPECT_GT(c.rejected, 0) << file;
    }
}

TEST(ZRsaSignatureVectors, WycheproofPss) {
    for (const char* file :
         {"rsa_pss_2048_sha256_mgf1_32_test.json", "rsa_pss_3072_sha256_mgf1_32_test.json",
          "rsa_pss_4096_sha512_mgf1_64_test.json"}) {
        const WycheproofCounts c =
            RunWycheproof(file, [](const nlohmann::json& g, const rsatest::Hash& h,
                                   const ZRsaKey& key, const Bytes& msg, const Bytes& sig) {
                // VerifyPss takes a single digest function, so a group that used another hash for
                // the mask could not be expressed in this call.
                EXPECT_EQ(g["mgfSha"], g["sha"]);
                const int32_t salt = g["sLen"];
                // The file's verdict is for the group's salt length, so this strict answer is the
                // one returned. The looser check runs only after a success, because a signature
                // with a different salt length may fail here and still pass under kSaltAny.
                const bool exact =
                    ZRsa::VerifyPss(h.pss, h.length, &key, msg.data(), int32_t(msg.size()),
                                    sig.data(), int32_t(sig.size()), salt);
                // Reading the salt length from the encoding accepts at least as much.
                if (exact) {
                    EXPECT_TRUE(ZRsa::VerifyPss(h.pss, h.length, &key, msg.data(),
                                                int32_t(msg.size()), sig.data(),
                                                int32_t(sig.size()), ZRsa::kSaltAny));
                }
                return exact;
            });
        EXPECT_GT(c.valid, 0) << file;
        EXPECT_GT(c.rejected, 0) << file;
    }
}

// "Result" closes a record in this file, so ReadCavp hands over one map per verdict. Modulus and
// exponent may stand further up and are carried along by the reader.
TEST(ZRsaSignatureVectors, CavpSigVer15) {
    int checked = 0;
    for (const auto& r : rsatest::ReadCavp(Cavp("SigVer15_186-3.rsp"), "Result")) {
        const rsatest::Hash* h = rsatest::FindHash(r.at("SHAAlg"));
        if (!h) continue; // SHA-1 and SHA-224 are not offered
        ZRsaKey key;
        rsatest::Load(&key, Hex(r, "n"), Hex(r, "e"));
        const Bytes msg = Hex(r, "Msg"), sig = Hex(r, "S");
        const bool ok =
            h->verifyPkcs1(&key, msg.data(), int32_t(msg.size()), sig.data(), int32_t(sig.size()));
        // The first letter decides, P for pass; a failing line may go on with a reason after its
        // F.
        EXPECT_EQ(ok, r.at("Result")[0] == 'P') << r.at("S");
        ++checked;
    }
    // A floor on the records used: a short file, a parsing slip or unknown hash names would
    // otherwise leave the loop idle and the test green.
    EXPECT_GE(checked, 270);
}

TEST(ZRsaSignatureVectors, CavpSigVerPss) {
    int checked = 0;
    for (const auto& r : rsatest::ReadCavp(Cavp("SigVerPSS_186-3.rsp"), "Result")) {
        const rsatest::Hash* h = rsatest::FindHash(r.at("SHAAlg"));
        if (!h) continue;
        ZRsaKey key;
        rsatest::Load(&key, Hex(r, "n"), Hex(r, "e"));
        const Bytes msg = Hex(r, "Msg"), sig = Hex(r, "S");
        // The length comes from the record's salt bytes, so 40 hex digits mean a salt of 20.
        const int32_t salt = int32_t(Hex(r, "SaltVal").size());
        const bool pass = r.at("Result")[0] == 'P';
        // Both the exact length and the length read from the encoding must give the file's
        // verdict, for the failing records as well as the passing ones.
        for (int32_t code : {salt, ZRsa::kSaltAny}) {
            EXPECT_EQ(ZRsa::VerifyPss(h->pss, h->length, &key, msg.data(), int32_t(msg.size()),
                                      sig.data(), int32_t(sig.size()), code),
                      pass)
                << r.at("S") << " salt code " << code;
        }
        ++checked;
    }
    EXPECT_GE(checked, 270);
}

// PKCS #1 v1.5 uses no random input, so the same key and message must give the published signature
// byte for byte. Here a record ends at its "S" line.
TEST(ZRsaSignatureVectors, CavpSigGen15Signs) {
    int checked = 0;
    for (const auto& r : rsatest::ReadCavp(Cavp("SigGen15_186-2.txt"), "S")) {
        const rsatest::Hash* h = rsatest::FindHash(r.at("SHAAlg"));
        if (!h) continue;
        ZRsaKey priv, pub;
        rsatest::Load(&priv, Hex(r, "n"), Hex(r, "d"));
        rsatest::Load(&pub, Hex(r, "n"), Hex(r, "e"));
        const Bytes msg = Hex(r, "Msg"), want = Hex(r, "S");
        Bytes sig(want.size());
        ASSERT_TRUE(h->signPkcs1(&priv, msg.data(), int32_t(msg.size()), sig.data()));
        EXPECT_EQ(sig, want);
        // Signing used d alone; verifying with e from the same record shows that the public side
        // accepts the result.
        EXPECT_TRUE(
            h->verifyPkcs1(&pub, msg.data(), int32_t(msg.size()), sig.data(), int32_t(sig.size())));
        ++checked;
    }
    EXPECT_GE(checked, 30);
}

// PSS signatures normally differ from run to run because of the random salt. Handing in the
// record's salt makes the result repeatable and lets it be compared with the published bytes.
TEST(ZRsaSignatureVectors, CavpSigGenPssSignsWithTheGivenSalt) {
    int checked = 0;
    for (const auto& r : rsatest::ReadCavp(Cavp("SigGenPSS_186-2.txt"), "S")) {
        const rsatest::Hash* h = rsatest::FindHash(r.at("SHAAlg"));
        if (!h) continue;
        ZRsaKey priv, pub;
        rsatest::Load(&priv, Hex(r, "n"), Hex(r, "d"));
        rsatest::Load(&pub, Hex(r, "n"), Hex(r, "e"));
        const Bytes msg = Hex(r, "Msg"), want = Hex(r, "S"), salt = Hex(r, "SaltVal");
        Bytes sig(want.size());
        ASSERT_TRUE(ZRsa::SignPssWithSalt(h->pss, h->length, &priv, msg.data(), int32_t(msg.size()),
                                          salt.data(), int32_t(salt.size()), sig.data()));
        EXPECT_EQ(sig, want);
        // Verification gets the exact salt length rather than kSaltAny, so a salt of the wrong
        // size in the encoding would be noticed.
        EXPECT_TRUE(ZRsa::VerifyPss(h->pss, h->length, &pub, msg.data(), int32_t(msg.size()),
                                    sig.data(), int32_t(sig.size()), int32_t(salt.size())));
        ++checked;
    }
    EXPECT_GE(checked, 30);
}

} // namespace
