// The seven CertificateVerify schemes on signatures the openssl command
// line makes over our content with keys and certificates it generates;
// spoilt signatures, a key of another type and unsupported schemes fail.
#include "ZTlsCertificateVerify.h"

#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZTlsTestData.h"
#include "ZX509.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace ztest;

struct Scheme {
    // The number passed to VerifyCv as the signature scheme.
    uint16_t id;
    const char* genkey; // openssl genpkey arguments
    const char* sign;   // openssl signing command over content.bin
};

// For the three PSS rows the salt is as long as the digest: 32, 48 and 64 bytes.
const Scheme kSchemes[] = {
    {0x0403, "-algorithm EC -pkeyopt ec_paramgen_curve:P-256", "dgst -sha256 -sign key.pem"},
    {0x0503, "-algorithm EC -pkeyopt ec_paramgen_curve:P-384", "dgst -sha384 -sign key.pem"},
    {0x0603, "-algorithm EC -pkeyopt ec_paramgen_curve:P-521", "dgst -sha512 -sign key.pem"},
    {0x0804, "-algorithm RSA -pkeyopt rsa_keygen_bits:2048",
     "dgst -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32 -sign key.pem"},
    {0x0805, "-algorithm RSA -pkeyopt rsa_keygen_bits:2048",
     "dgst -sha384 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:48 -sign key.pem"},
    {0x0806, "-algorithm RSA -pkeyopt rsa_keygen_bits:2048",
     "dgst -sha512 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:64 -sign key.pem"},
    {0x0807, "-algorithm ED25519", "pkeyutl -sign -rawin -inkey key.pem -in content.bin"},
};

// Runs openssl once for each scheme and hash length, then checks that our verifier accepts the
// signature and refuses it after a change to the hash, the signature or the scheme.
TEST(ZTlsCertificateVerify, SchemesAgainstOpensslSignatures) {
    std::string dir = MakeTempDir("cv");
    ASSERT_FALSE(dir.empty());
    for (const Scheme& s : kSchemes) {
        // The length of the handshake hash inside the signed content, which does not depend on the
        // digest of the scheme: a SHA-512 signature may cover a 32-byte hash.
        for (int32_t hashLength : {32, 48}) {
            SCOPED_TRACE(std::to_string(s.id) + " hash " + std::to_string(hashLength));
            TlsBytes hash = SeededBytes(s.id + uint32_t(hashLength), size_t(hashLength));
            // Room for the longer hash: 98 + 48 = 146. The 98 bytes are 64 spaces, the
            // 33-character context string and a zero byte.
            uint8_t content[146];
            int32_t contentLength = ZTls13::ServerVerifyContent(hash.data(), hashLength, content);
            ASSERT_EQ(contentLength, 98 + hashLength);
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before openssl reads the file.
            std::ofstream(dir + "/content.bin", std::ios::binary)
                .write(reinterpret_cast<const char*>(content), contentLength);
            std::string sign = std::string(s.sign) + " -out sig.bin";
            // dgst takes its input file as the last argument, while the pkeyutl command already
            // names it with -in.
            if (sign.rfind("dgst", 0) == 0) sign += " content.bin";
            int code = 0;
            // Makes a new key each round; the self-signed certificate serves to carry the public
            // key to ReadPublicKey in DER form.
            std::string output =
                RunCommand("cd " + dir + " && openssl genpkey " + s.genkey +
                               " -out key.pem 2>/dev/null && openssl req -x509 -new -key key.pem "
                               "-subj /CN=cv -days 1 -outform DER -out cert.der 2>/dev/null && "
                               "openssl " +
                               sign + " 2>&1",
                           "", &code);
            ASSERT_EQ(code, 0) << output;
            std::string der, sig;
            ASSERT_TRUE(ReadFile(dir + "/cert.der", &der));
            ASSERT_TRUE(ReadFile(dir + "/sig.bin", &sig));
            ZCertKey key = {};
            ASSERT_TRUE(ZX509::ReadPublicKey(reinterpret_cast<const uint8_t*>(der.data()),
                                             int32_t(der.size()), &key));
            TlsBytes signature(sig.begin(), sig.end());
            // Passes the bare hash, not content, so a signature passes when VerifyCv arrives at
            // the same signed bytes that openssl was given.
            auto verify = [&](uint16_t scheme, const TlsBytes& h, const TlsBytes& sg) {
                return ZTls13::VerifyCv(scheme, &key, h.data(), sg.data(), int32_t(sg.size()),
                                        hashLength);
            };
            EXPECT_TRUE(verify(s.id, hash, signature));
            TlsBytes otherHash = hash;
            otherHash[0] ^= 1;
            EXPECT_FALSE(verify(s.id, otherHash, signature));
            TlsBytes spoilt = signature;
            // One flipped bit in the middle byte; the length stays the same, so a length check
            // alone cannot catch it.
            spoilt[spoilt.size() / 2] ^= 0x10;
            EXPECT_FALSE(verify(s.id, hash, spoilt));
            // Another scheme of the table with this key, and schemes never accepted.
            for (uint16_t other : {uint16_t(0x0403), uint16_t(0x0807), uint16_t(0x0804)}) {
                // The row's own scheme is left out because it does verify. An RSA row with 0x0805
                // still tries 0x0804, where the key fits but the digest does not.
                EXPECT_TRUE(other == s.id || !verify(other, hash, signature)) << other;
            }
            // RSA PKCS #1 v1.5 with SHA-256, SHA-384 and SHA-1, which TLS 1.3 does not allow in
            // CertificateVerify.
            for (uint16_t never : {uint16_t(0x0401), uint16_t(0x0501), uint16_t(0x0201)})
                EXPECT_FALSE(verify(never, hash, signature)) << never;
        }
    }
    RemoveTree(dir);
}

} // namespace
