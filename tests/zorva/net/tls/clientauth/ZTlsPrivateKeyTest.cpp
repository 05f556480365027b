// The client key's signatures, checked by openssl: ECDSA (DER), Ed25519,
// RSA-PSS with the salt as long as the hash, and PKCS#1 v1.5 for TLS 1.2;
// the scheme choice in the server's order.
#include "ZTlsPrivateKey.h"
#include "ZCertKey.h"
#include "ZTlsClientAuth13.h"

#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZTlsTestKeys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace ztest;

// Signs with freshly made keys and lets the openssl command judge the signatures, so the signing
// code is not checked against itself. The suite makes one key and certificate per type in a
// temporary directory that its tests share, and removes it at the end. Further tests cover refused
// schemes and short buffers, the choice from a server's list, and the bytes of a client
// Certificate message without certificates.
class TlsPrivateKey : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = MakeTempDir("tls-private-key");
        for (const char* type : {"rsa", "p256", "p384", "ed25519"})
            ASSERT_TRUE(MakeKeyAndCertificate(dir_, type, type)) << type;
    }
    static void TearDownTestSuite() { RemoveTree(dir_); }

    // openssl's verdict on our signature over `data`.
    static bool OpensslVerifies(const std::string& name, const std::string& options,
                                const std::string& data, const uint8_t* sig, int32_t length) {
        // Both streams are temporaries that close at the end of their statement, so the files are
        // complete before openssl opens them.
        std::ofstream(dir_ + "/data", std::ios::binary) << data;
        std::ofstream(dir_ + "/sig", std::ios::binary)
            .write(reinterpret_cast<const char*>(sig), length);
        int code = 0;
        std::string pub = dir_ + "/" + name + ".pub.pem";
        // Ed25519 signs the message itself, not a separately chosen digest, so it goes through
        // pkeyutl with -rawin instead of dgst.
        if (name == "ed25519")
            RunCommand("openssl pkeyutl -verify -rawin -pubin -inkey " + pub + " -sigfile " + dir_ +
                           "/sig -in " + dir_ + "/data 2>&1",
                       "", &code);
        else
            RunCommand("openssl " + options + " -verify " + pub + " -signature " + dir_ + "/sig " +
                           dir_ + "/data 2>&1",
                       "", &code);
        return code == 0;
    }

    static std::string dir_;
};

std::string TlsPrivateKey::dir_;

TEST_F(TlsPrivateKey, SignaturesVerifyWithOpenssl) {
    struct Case {
        const char* name;
        uint16_t scheme;
        const char* options;
        // ECDSA signatures vary in length, so this is an upper bound. For P-256 the DER form holds
        // two integers of at most 33 bytes, each with a 2-byte header, inside another 2-byte
        // header: 2 * 35 + 2 = 72. P-384 gives 2 * 51 + 2 = 104.
        int32_t maxLength;
        // Selects SignPkcs1, because Sign refuses the PKCS#1 v1.5 schemes.
        bool pkcs1;
    } cases[] = {
        {"p256", 0x0403, "dgst -sha256", 72, false},
        {"p384", 0x0503, "dgst -sha384", 104, false},
        {"ed25519", 0x0807, "", 64, false},
        {"rsa", 0x0804, "dgst -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32", 256,
         false},
        {"rsa", 0x0805, "dgst -sha384 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:48", 256,
         false},
        {"rsa", 0x0806, "dgst -sha512 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:64", 256,
         false},
        {"rsa", 0x0401, "dgst -sha256", 256, true},
        {"rsa", 0x0601, "dgst -sha512", 256, true},
    };
    const std::string data = "TLS 1.3, client CertificateVerify and more";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.scheme));
        ZTlsPrivateKey key;
        ASSERT_TRUE(LoadPrivateKey(dir_ + "/" + c.name + ".key", &key));
        uint8_t sig[512];
        int32_t length = 0;
        auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
        bool ok = c.pkcs1 ? ZTlsPrivateKey::SignPkcs1(&key, c.scheme, bytes, int32_t(data.size()),
                                                      sig, 512, &length)
                          : ZTlsPrivateKey::Sign(&key, c.scheme, bytes, int32_t(data.size()), sig,
                                                 512, &length);
        ASSERT_TRUE(ok);
        EXPECT_LE(length, c.maxLength);
        // Comparing with a std::string compares the text, not the two pointers. An RSA signature
        // is exactly as long as the modulus, 256 bytes for these keys.
        if (c.name == std::string("rsa")) {
            EXPECT_EQ(length, 256);
        }
        std::string options = c.options;
        EXPECT_TRUE(OpensslVerifies(c.name, options, data, sig, length));
        // One flipped bit must turn the verdict round, which shows that the command really depends
        // on the signature.
        sig[length / 2] ^= 1;
        EXPECT_FALSE(OpensslVerifies(c.name, options, data, sig, length));
    }
}

TEST_F(TlsPrivateKey, RefusesSchemesItCannotMake) {
    ZTlsPrivateKey p256, rsa, none;
    ASSERT_TRUE(LoadPrivateKey(dir_ + "/p256.key", &p256));
    ASSERT_TRUE(LoadPrivateKey(dir_ + "/rsa.key", &rsa));
    const uint8_t data[4] = {1, 2, 3, 4};
    uint8_t sig[512];
    int32_t length = 0;
    EXPECT_FALSE(ZTlsPrivateKey::Sign(&p256, 0x0503, data, 4, sig, 512, &length));
    // The room must cover the longest P-256 signature, 72 bytes. With 71 the call fails whatever
    // length this signature would have had, so the result does not vary from run to run.
    EXPECT_FALSE(ZTlsPrivateKey::Sign(&p256, 0x0403, data, 4, sig, 71, &length));
    EXPECT_FALSE(ZTlsPrivateKey::Sign(&rsa, 0x0401, data, 4, sig, 512, &length));
    // One byte less than the 256-byte modulus.
    EXPECT_FALSE(ZTlsPrivateKey::Sign(&rsa, 0x0804, data, 4, sig, 255, &length));
    EXPECT_FALSE(ZTlsPrivateKey::Sign(&none, 0x0403, data, 4, sig, 512, &length));
    EXPECT_FALSE(ZTlsPrivateKey::Sign(&p256, 0x0403, data, 0, sig, 512, &length));

    ZTlsPrivateKey copy;
    ZTlsPrivateKey::Assign(&copy, &rsa);
    EXPECT_EQ(copy.rsaModulusLength, 256);
    // Wiping the copy resets its type and modulus length, so it then counts as holding no key.
    ZTlsPrivateKey::Wipe(&copy);
    EXPECT_EQ(copy.keyType, ZTlsPrivateKey::kNone);
    EXPECT_EQ(copy.rsaModulusLength, 0);
}

TEST_F(TlsPrivateKey, ChoosesTheServersFirstUsableScheme) {
    ZTlsPrivateKey keys[4];
    const char* names[4] = {"rsa", "p256", "p384", "ed25519"};
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(LoadPrivateKey(dir_ + "/" + names[i] + ".key", &keys[i]));
    // The order of this list decides. The RSA key passes over 0x0403, an ECDSA scheme, and 0x0401,
    // PKCS#1 v1.5, and takes 0x0805 although 0x0804 would also do. The P-384 key has to go to the
    // last entry.
    const uint16_t list[] = {0x0403, 0x0401, 0x0805, 0x0804, 0x0807, 0x0503};
    EXPECT_EQ(ZTlsPrivateKey::ChooseScheme(&keys[0], list, 6), 0x0805);
    EXPECT_EQ(ZTlsPrivateKey::ChooseScheme(&keys[1], list, 6), 0x0403);
    EXPECT_EQ(ZTlsPrivateKey::ChooseScheme(&keys[2], list, 6), 0x0503);
    EXPECT_EQ(ZTlsPrivateKey::ChooseScheme(&keys[3], list, 6), 0x0807);
    const uint16_t pkcs1Only[] = {0x0401};
    // Zero means that no scheme fits: an RSA key does not fall back to PKCS#1 v1.5 here.
    EXPECT_EQ(ZTlsPrivateKey::ChooseScheme(&keys[0], pkcs1Only, 1), 0);
    EXPECT_EQ(ZTlsPrivateKey::ChooseScheme(&keys[0], nullptr, 3), 0);
    ZTlsPrivateKey none;
    EXPECT_EQ(ZTlsPrivateKey::ChooseScheme(&none, list, 6), 0);
}

TEST(TlsClientCertificate13, EmptyListAndContext) {
    uint8_t out[16];
    EXPECT_EQ(ZTlsWriteClientCertificate13(nullptr, 0, nullptr, nullptr, 0, out, 8), 8);
    // Type 11, a 3-byte body length of 4, then an empty context (one length byte) and an empty
    // certificate list (three length bytes).
    const uint8_t expected[8] = {11, 0, 0, 4, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(out, expected, 8));
    const uint8_t context[2] = {0xAB, 0xCD};
    // The two context bytes raise the size from 8 to 10, so 9 bytes of room fail and 10 are just
    // enough.
    EXPECT_EQ(ZTlsWriteClientCertificate13(context, 2, nullptr, nullptr, 0, out, 9), -1);
    EXPECT_EQ(ZTlsWriteClientCertificate13(context, 2, nullptr, nullptr, 0, out, 10), 10);
    EXPECT_EQ(out[4], 2);
    EXPECT_EQ(out[5], 0xAB);
}

} // namespace
