// Trust store growth, PEM bundles and the platform bundle.
#include "ZTrustStore.h"
#include "ZTestSupport.h"
#include "ZX509.h"
#include "ZX509TestUtil.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace x509test;

// Capacity starts at 16 and doubles up to the limit of 1024 anchors; the next Add is refused and
// leaves the count alone.
TEST(ZTrustStore, GrowsInStepsUpTo1024) {
    ZTrustStore store;
    ZCertKey key = {};
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < ZTrustStore::kMaxAnchors; i++) {
        // The cast repeats the byte after 256 entries, so equal keys are added several times, and
        // each one still counts.
        key.p256[0] = uint8_t(i);
        ASSERT_TRUE(ZTrustStore::Add(&store, &key)) << i;
        if (capacities.empty() || capacities.back() != store.capacity) {
            capacities.push_back(store.capacity);
        }
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 64, 128, 256, 512, 1024}));
    EXPECT_FALSE(ZTrustStore::Add(&store, &key));
    EXPECT_EQ(store.count, 1024);
    // Entry 300 holds 300 - 256 = 44. It was stored at capacity 512, so finding it intact shows
    // that growth to 1024 kept the contents, and that reusing the caller's key did not change it.
    EXPECT_EQ(store.anchors[300].p256[0], uint8_t(300));
    EXPECT_FALSE(ZTrustStore::Reserve(&store, 1025));
    ZTrustStore::Clear(&store);
    EXPECT_EQ(store.anchors, nullptr);
    EXPECT_EQ(store.count, 0);
}

TEST(ZTrustStore, PemBundleForms) {
    std::string a, b;
    ASSERT_TRUE(ztest::ReadFile(ChainDir() + "/good-p256-ca.pem", &a));
    ASSERT_TRUE(ztest::ReadFile(ChainDir() + "/good-rsa-ca.pem", &b));
    std::string crlf;
    for (char c : a) {
        // Puts two spaces and a carriage return before each newline, to cover trailing blanks and
        // CRLF line ends at once.
        if (c == '\n') crlf += "  \r";
        crlf += c;
    }
    std::string mismatched = b;
    mismatched.replace(mismatched.find("END CERTIFICATE"), 15, "END CERTIFICATX");
    std::string padded = a;
    // The BEGIN line is 27 characters, so searching from 30 skips its newline and finds the end of
    // the first base64 line. The padding lands after four characters of the next line, with more
    // data behind it.
    padded.insert(padded.find('\n', 30) + 5, "=");
    // Five blocks: two good ones, one with a wrong END label, one with padding in the middle and
    // one that is valid base64 but no certificate. Bad blocks are skipped, so the call succeeds
    // and counts 2.
    std::string bundle = "Some text\n" + crlf + "between the blocks\n" + b + "\n" + mismatched +
                         padded + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    ZTrustStore store;
    int32_t added = -1;
    EXPECT_TRUE(ZTrustStore::AddPem(&store, bundle.data(), int32_t(bundle.size()), &added));
    EXPECT_EQ(added, 2);
    EXPECT_EQ(store.anchors[0].keyType, ZCertKey::kP256);
    EXPECT_EQ(store.anchors[1].keyType, ZCertKey::kRsa);
    // Null text counts as an empty bundle: the call succeeds and resets the counter to 0. A file
    // that cannot be opened is an error instead.
    EXPECT_TRUE(ZTrustStore::AddPem(&store, nullptr, 100, &added));
    EXPECT_EQ(added, 0);
    EXPECT_FALSE(ZTrustStore::AddPemFile(&store, "/nonexistent/bundle.pem", &added));
    EXPECT_FALSE(ZTrustStore::AddPemFile(&store, "", &added));
}

TEST(ZTrustStore, LoadsEveryCertificateOfThePlatformBundle) {
    const char* bundle = "/etc/ssl/certs/ca-certificates.crt";
    if (!ztest::FileExists(bundle)) GTEST_SKIP() << "no CA bundle";
    // Python counts the certificates whose key types the store supports.
    const char* script = R"(
import sys
from cryptography import x509
from cryptography.hazmat.primitives.asymmetric import rsa, ec, ed25519
text = open(sys.stdin.read().strip(), 'rb').read()
end = b'-----END CERTIFICATE-----'
certs = [x509.load_pem_x509_certificate(b + end) for b in text.split(end) if b'-----BEGIN' in b]
ok = 0
for c in certs:
    k = c.public_key()
    if isinstance(k, ed25519.Ed25519PublicKey): ok += 1
    elif isinstance(k, ec.EllipticCurvePublicKey) and k.curve.name in ('secp256r1', 'secp384r1', 'secp521r1'): ok += 1
    elif isinstance(k, rsa.RSAPublicKey) and k.key_size <= 4800: ok += 1
print(len(certs), ok)
)";
    int code = -1;
    // The path reaches the script through standard input.
    std::string out = ztest::RunPython(script, bundle, &code);
    ASSERT_EQ(code, 0);
    int total = 0, supported = 0;
    ASSERT_EQ(sscanf(out.c_str(), "%d %d", &total, &supported), 2);
    // Unequal counts mean that the bundle has keys outside the supported set, which should be
    // noticed rather than silently skipped.
    EXPECT_EQ(total, supported) << "the bundle holds key types the store cannot read";
    ZTrustStore store;
    int32_t added = 0;
    EXPECT_TRUE(ZTrustStore::AddPemFile(&store, bundle, &added));
    EXPECT_EQ(added, supported);
    const ZTrustStore* system = ZTrustStore::System();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system, ZTrustStore::System());
    // SSL_CERT_FILE can point the system store at another bundle, so the counts are comparable
    // only when it is unset.
    if (!getenv("SSL_CERT_FILE")) {
        EXPECT_EQ(system->count, supported);
    }
}
