// Certificate locators, keys, times and signatures on the generated corpus,
// compared with Debian's python3 cryptography reading the same files.
#include "ZCertKey.h"
#include "ZSha256.h"
#include "ZTestSupport.h"
#include "ZTrustStore.h"
#include "ZX509.h"
#include "ZX509TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace x509test;

namespace {

// Returns an empty buffer when the file has too few certificates, so callers assert on the
// contents or on the first parse.
Der Load(const std::string& file, size_t index = 0) {
    std::vector<Der> certs = ReadPemCerts(ChainDir() + "/" + file);
    return index < certs.size() ? certs[index] : Der{};
}

std::string Hex(const uint8_t* p, int32_t n) {
    return ztest::ToHex(p, size_t(n));
}

// SHA-1 and 1024-bit RSA certificates are included on purpose: the locators only find fields and
// must work on certificates whose signatures or keys are refused elsewhere.
const char* const kFiles[] = {"good-rsa-leaf.pem",       "good-p256-leaf.pem",
                              "good-p384-untrusted.pem", "good-ed25519-leaf.pem",
                              "sha1-leaf-leaf.pem",      "rsa1024-leaf-leaf.pem"};

} // namespace

// Both sides produce one hex line per field in the same order: serial, issuer, subject, public key
// info, signed part, signature. The order of the calls below must therefore follow the print lines
// of the script.
TEST(ZX509Cert, LocatorsAgreeWithPython) {
    const char* script = R"(
import sys
from cryptography import x509
from cryptography.hazmat.primitives import serialization
c = x509.load_pem_x509_certificate(open(sys.stdin.read().strip(), 'rb').read())
spki = c.public_key().public_bytes(serialization.Encoding.DER,
                                   serialization.PublicFormat.SubjectPublicKeyInfo)
print(c.serial_number.to_bytes((c.serial_number.bit_length() + 8) // 8, 'big').hex())
print(c.issuer.public_bytes().hex())
print(c.subject.public_bytes().hex())
print(spki.hex())
print(c.tbs_certificate_bytes.hex())
print(c.signature.hex())
print(c.signature_algorithm_oid.dotted_string)
)";
    for (const char* f : kFiles) {
        Der d = Load(f);
        ASSERT_FALSE(d.empty()) << f;
        int code = -1;
        std::string py = ztest::RunPython(script, ChainDir() + "/" + f, &code);
        ASSERT_EQ(code, 0) << f;
        const uint8_t *p, *sig;
        int32_t n, sigLength;
        std::string ours;
        ASSERT_TRUE(ZX509::GetSerial(d.data(), int32_t(d.size()), &p, &n));
        ours += Hex(p, n) + "\n";
        ASSERT_TRUE(ZX509::GetIssuer(d.data(), int32_t(d.size()), &p, &n));
        ours += Hex(p, n) + "\n";
        ASSERT_TRUE(ZX509::GetSubject(d.data(), int32_t(d.size()), &p, &n));
        ours += Hex(p, n) + "\n";
        ASSERT_TRUE(ZX509::GetSpki(d.data(), int32_t(d.size()), &p, &n));
        ours += Hex(p, n) + "\n";
        ASSERT_TRUE(ZX509::GetTbs(d.data(), int32_t(d.size()), &p, &n));
        ours += Hex(p, n) + "\n";
        // Only the signature is compared; p and n are overwritten and not used afterwards.
        ASSERT_TRUE(ZX509::GetSignature(d.data(), int32_t(d.size()), &p, &n, &sig, &sigLength));
        ours += Hex(sig, sigLength) + "\n";
        // The serial printed by python carries a sign byte; ours is the raw content.
        size_t firstLine = py.find('\n');
        std::string pySerial = py.substr(0, firstLine);
        std::string ourSerial = ours.substr(0, ours.find('\n'));
        // Python's length formula leaves room for a sign bit, so 0x80 prints as 0080 and 0x7f as
        // 7f. Zero bytes are removed only while Python's text is longer, which keeps a zero that
        // both sides have. The rfind from position 0 is a prefix test.
        while (pySerial.size() > ourSerial.size() && pySerial.rfind("00", 0) == 0) {
            pySerial.erase(0, 2);
        }
        EXPECT_EQ(ourSerial, pySerial) << f;
        std::string pyRest = py.substr(firstLine + 1);
        // Drops the last line, the algorithm identifier, which has no counterpart in ours.
        // Searching from size - 2 skips the final newline and finds the one before it, so
        // "a\nb\n1.2\n" becomes "a\nb\n".
        pyRest = pyRest.substr(0, pyRest.rfind('\n', pyRest.size() - 2) + 1);
        EXPECT_EQ(ours.substr(ours.find('\n') + 1), pyRest) << f;
    }
}

// The length passed in must be exactly that of the certificate. The encoding inside is untouched,
// so a locator that only followed the inner lengths would still succeed and fail this test.
TEST(ZX509Cert, TrailingByteFailsEveryLocator) {
    Der d = Load("good-p256-leaf.pem");
    d.push_back(0);
    int32_t n = int32_t(d.size());
    const uint8_t *p, *q;
    int32_t a, b;
    char t1[24], t2[24];
    uint8_t key[64];
    ZCertKey ck = {};
    EXPECT_FALSE(ZX509::GetTbs(d.data(), n, &p, &a));
    EXPECT_FALSE(ZX509::GetTbsField(d.data(), n, 0, &p, &a, nullptr));
    EXPECT_FALSE(ZX509::GetSerial(d.data(), n, &p, &a));
    EXPECT_FALSE(ZX509::GetIssuer(d.data(), n, &p, &a));
    EXPECT_FALSE(ZX509::GetSubject(d.data(), n, &p, &a));
    EXPECT_FALSE(ZX509::GetSpki(d.data(), n, &p, &a));
    EXPECT_FALSE(ZX509::GetPublicKeyBits(d.data(), n, &p, &a));
    EXPECT_FALSE(ZX509::GetValidity(d.data(), n, t1, 24, &a, t2, 24, &b));
    EXPECT_FALSE(ZX509::GetSignature(d.data(), n, &p, &a, &q, &b));
    EXPECT_FALSE(ZX509::GetP256Key(d.data(), n, key));
    EXPECT_FALSE(ZX509::ReadPublicKey(d.data(), n, &ck));
}

TEST(ZX509Cert, KeysAndSelfSignatures) {
    // The bit size is meaningful for RSA only; for the other key types RsaBits must answer 0.
    struct {
        const char* file;
        int32_t type;
        int32_t rsaBits;
    } table[] = {{"good-rsa-ca.pem", ZCertKey::kRsa, 2048},
                 {"good-p256-ca.pem", ZCertKey::kP256, 0},
                 {"good-p384-ca.pem", ZCertKey::kP384, 0},
                 {"good-ed25519-ca.pem", ZCertKey::kEd25519, 0},
                 {"rsa1024-intermediate-untrusted.pem", ZCertKey::kRsa, 1024}};
    for (const auto& t : table) {
        Der d = Load(t.file);
        ZCertKey key = {};
        ASSERT_TRUE(ZX509::ReadPublicKey(d.data(), int32_t(d.size()), &key)) << t.file;
        EXPECT_EQ(key.keyType, t.type) << t.file;
        EXPECT_EQ(ZCertKey::RsaBits(&key), t.rsaBits) << t.file;
        // Reading a key also stores the SHA-256 of the certificate's encoded subject. Chain
        // building uses it to match an anchor by name, so it must equal a hash over the bytes
        // GetSubject finds.
        EXPECT_TRUE(key.hasSubjectHash);
        const uint8_t* subject;
        int32_t n;
        ASSERT_TRUE(ZX509::GetSubject(d.data(), int32_t(d.size()), &subject, &n));
        uint8_t hash[32];
        ZSha256::Hash(subject, n, hash);
        EXPECT_EQ(Hex(hash, 32), Hex(key.subjectHash, 32));
        // The -ca.pem files are self-signed and must verify under their own key. The intermediate
        // was signed by its issuer, so its own key must be refused.
        bool selfSigned = std::string(t.file).find("-ca.pem") != std::string::npos;
        EXPECT_EQ(ZX509::VerifySignedBy(d.data(), int32_t(d.size()), &key), selfSigned) << t.file;
    }
    // SHA-1 signatures never verify, even with the right key.
    Der root = Load("sha1-self-signed-root-ca.pem");
    ZCertKey key = {};
    ASSERT_TRUE(ZX509::ReadPublicKey(root.data(), int32_t(root.size()), &key));
    EXPECT_FALSE(ZX509::VerifySignedBy(root.data(), int32_t(root.size()), &key));
    // A flipped signature byte fails; the Ed25519-only entry refuses other keys.
    Der ed = Load("good-ed25519-ca.pem");
    uint8_t edKey[32];
    ASSERT_TRUE(ZX509::GetEd25519Key(ed.data(), int32_t(ed.size()), edKey));
    EXPECT_TRUE(ZX509::VerifySignedByEd25519(ed.data(), int32_t(ed.size()), edKey));
    // The signature is the last field of a certificate, so its last byte can be changed without
    // harming the structure.
    ed[ed.size() - 1] ^= 1;
    EXPECT_FALSE(ZX509::VerifySignedByEd25519(ed.data(), int32_t(ed.size()), edKey));
    Der p256 = Load("good-p256-ca.pem");
    EXPECT_FALSE(ZX509::VerifySignedByEd25519(p256.data(), int32_t(p256.size()), edKey));
}

// Two-digit years split at 50: 49 means 2049 and 50 means 1950. Seconds are required, while
// fractions and zone offsets are refused. Only digits are checked, not calendar ranges, so month
// 13 passes through unchanged.
TEST(ZX509Cert, NormalizeTimeTable) {
    struct {
        const char* text;
        bool generalized;
        const char* out; // null: refused
    } table[] = {
        {"490101000000Z", false, "20490101000000"},
        {"500101000000Z", false, "19500101000000"},
        {"4901010000Z", false, nullptr},
        {"20240101000000Z", true, "20240101000000"},
        {"20240101000000", true, "20240101000000"},
        {"20240101000000.5Z", true, nullptr},
        {"20240101000000+0100", true, nullptr},
        {"2024010100000aZ", true, nullptr},
        {"991399999999Z", false, "19991399999999"},
        {"Z", false, nullptr},
    };
    for (const auto& t : table) {
        // Exactly 14 characters are written, with no terminator.
        char out[14];
        bool ok = ZX509::NormalizeTime(t.text, int32_t(strlen(t.text)), t.generalized, out);
        // A row must succeed exactly when it has an expected text. The assertion also keeps a null
        // pointer from reaching the string comparison below.
        ASSERT_EQ(ok, t.out != nullptr) << t.text;
        if (ok) {
            EXPECT_EQ(std::string(out, 14), t.out) << t.text;
        }
    }
    Der d = Load("good-p256-leaf.pem"); // 2024-01-01 to 2044-12-31, both inclusive
    EXPECT_TRUE(ZX509::IsValidAt(d.data(), int32_t(d.size()), "20240101000000"));
    EXPECT_TRUE(ZX509::IsValidAt(d.data(), int32_t(d.size()), "20441231000000"));
    EXPECT_FALSE(ZX509::IsValidAt(d.data(), int32_t(d.size()), "20231231235959"));
    EXPECT_FALSE(ZX509::IsValidAt(d.data(), int32_t(d.size()), "20441231000001"));
}

TEST(ZX509Cert, VerifyChainWithOneAnchor) {
    Der leaf = Load("good-p384-leaf.pem");
    Der inter = Load("good-p384-untrusted.pem");
    Der root = Load("good-p384-ca.pem");
    ZCertKey anchor = {};
    ASSERT_TRUE(ZX509::ReadPublicKey(root.data(), int32_t(root.size()), &anchor));
    std::string now = Now();
    const char* host = "www.example.test";
    // Turns a list of certificates into the parallel pointer and length arrays that VerifyChain
    // takes. The pointers borrow from the buffers above, which outlive the call.
    auto verify = [&](std::vector<const Der*> chain, const ZCertKey* a) {
        std::vector<const uint8_t*> p;
        std::vector<int32_t> n;
        for (const Der* d : chain) {
            p.push_back(d->data());
            n.push_back(int32_t(d->size()));
        }
        return ZX509::VerifyChain(p.data(), n.data(), int32_t(p.size()), a, host, 16, now.data());
    };
    EXPECT_TRUE(verify({&leaf, &inter}, &anchor));
    // Sending the root as well is harmless.
    EXPECT_TRUE(verify({&leaf, &inter, &root}, &anchor));
    // This entry point expects the leaf first, and does not sort the list as the client chain
    // function does.
    EXPECT_FALSE(verify({&inter, &leaf}, &anchor));
    // The anchor signed the intermediate and not the leaf, so the leaf alone has no path to it.
    EXPECT_FALSE(verify({&leaf}, &anchor));
    ZCertKey other = anchor;
    // The key is still right, but the anchor's name no longer matches the issuer, and that alone
    // must break the chain.
    other.subjectHash[0] ^= 1;
    EXPECT_FALSE(verify({&leaf, &inter}, &other));
    // With the flag cleared the altered hash is ignored and the signature alone decides, which
    // suits anchors known only by their key.
    other.hasSubjectHash = false;
    EXPECT_TRUE(verify({&leaf, &inter}, &other));

    ZTrustStore store;
    ZCertKey wrong = {};
    Der p256 = Load("good-p256-ca.pem");
    ASSERT_TRUE(ZX509::ReadPublicKey(p256.data(), int32_t(p256.size()), &wrong));
    ASSERT_TRUE(ZTrustStore::Add(&store, &wrong));
    const uint8_t* p[] = {leaf.data(), inter.data()};
    int32_t n[] = {int32_t(leaf.size()), int32_t(inter.size())};
    // The store holds only an unrelated anchor at first. Adding the right one in second place
    // makes the same chain pass, so the search must go on past an anchor that does not fit.
    EXPECT_FALSE(ZTrustStore::VerifyChain(&store, p, n, 2, host, 16, now.data()));
    ASSERT_TRUE(ZTrustStore::Add(&store, &anchor));
    EXPECT_TRUE(ZTrustStore::VerifyChain(&store, p, n, 2, host, 16, now.data()));
}

TEST(ZX509Cert, VerifyChainEd25519Root) {
    Der leaf = Load("good-ed25519-leaf.pem");
    Der inter = Load("good-ed25519-untrusted.pem");
    Der root = Load("good-ed25519-ca.pem");
    // The root is given as a bare 32-byte key without a name, so the signature on the intermediate
    // is the only link to it.
    uint8_t rootKey[32];
    ASSERT_TRUE(ZX509::GetEd25519Key(root.data(), int32_t(root.size()), rootKey));
    const uint8_t* p[] = {leaf.data(), inter.data()};
    int32_t n[] = {int32_t(leaf.size()), int32_t(inter.size())};
    std::string now = Now();
    EXPECT_TRUE(
        ZX509::VerifyChainEd25519Root(p, n, 2, rootKey, "www.example.test", 16, now.data()));
    // One flipped bit makes it a different key, and the otherwise unchanged chain must fail.
    rootKey[0] ^= 1;
    EXPECT_FALSE(
        ZX509::VerifyChainEd25519Root(p, n, 2, rootKey, "www.example.test", 16, now.data()));
}

TEST(ZX509Cert, OrderClientChain) {
    Der leaf = Load("good-p256-leaf.pem"), inter = Load("good-p256-untrusted.pem");
    Der root = Load("good-p256-ca.pem"), other = Load("good-rsa-leaf.pem");
    // Concatenates certificates without separators, which is the input form that OrderClientChain
    // splits.
    auto join = [](std::vector<const Der*> parts) {
        Der all;
        for (const Der* p : parts)
            all.insert(all.end(), p->begin(), p->end());
        return all;
    };
    // Failure becomes an empty buffer, which cannot equal the non-empty lists expected below.
    auto order = [](const Der& input, const ZCertKey* key) {
        ZBytes out;
        if (!ZX509::OrderClientChain(input.data(), int32_t(input.size()), key, &out)) return Der{};
        return Der(out.Data(), out.Data() + out.Size());
    };
    ZCertKey leafKey = {}, otherKey = {};
    ASSERT_TRUE(ZX509::ReadPublicKey(leaf.data(), int32_t(leaf.size()), &leafKey));
    ASSERT_TRUE(ZX509::ReadPublicKey(other.data(), int32_t(other.size()), &otherKey));
    // The issuer comes first in the input, and the result must start with the leaf followed by its
    // issuer, with or without a key to point it out.
    EXPECT_EQ(order(join({&inter, &leaf}), &leafKey), join({&leaf, &inter}));
    EXPECT_EQ(order(join({&inter, &leaf}), nullptr), join({&leaf, &inter}));
    // This key belongs to none of the three certificates. It is not an error: the order is found
    // from the issuers alone.
    EXPECT_EQ(order(join({&root, &inter, &leaf}), &otherKey), join({&leaf, &inter, &root}));
    // The key picks the leaf even when another certificate issued nothing.
    EXPECT_EQ(order(join({&inter, &other, &leaf}), &otherKey), join({&other, &inter, &leaf}));
    EXPECT_EQ(order(join({&leaf}), nullptr), leaf);
    // The extra byte makes the list unsplittable. The output already holds one byte, which must
    // survive, so callers keep their old value when the call fails.
    Der broken = join({&inter, &leaf});
    broken.push_back(0);
    ZBytes kept = ZBytes::FromData("x", 1);
    EXPECT_FALSE(ZX509::OrderClientChain(broken.data(), int32_t(broken.size()), nullptr, &kept));
    EXPECT_EQ(kept.Size(), 1);
}

// A record zeroed as the header asks holds no key: it is no Ed25519 key of
// 32 zero bytes, and nothing verifies under it.
TEST(ZX509Cert, ZeroedKeyRecordHoldsNoKey) {
    ZCertKey key = {};
    EXPECT_EQ(key.keyType, ZCertKey::kNone);
    const uint8_t ed25519Oid[] = {0x2B, 0x65, 0x70};
    const uint8_t data[] = "to be signed";
    uint8_t signature[64] = {1}; // R = the neutral point, S = 0
    EXPECT_FALSE(ZCertKey::VerifySignature(&key, ed25519Oid, 3, data, sizeof data, signature, 64));
    uint8_t digest[32] = {};
    // A well-formed ECDSA signature, a SEQUENCE of the integers 1 and 1, so its encoding gives no
    // reason for the refusal.
    const uint8_t der[] = {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01};
    EXPECT_FALSE(ZCertKey::VerifyEcdsaDer(&key, digest, 32, der, sizeof der));
    EXPECT_EQ(ZCertKey::RsaBits(&key), 0);
}

// The client's own P-521 key picks its certificate, as the other key types do.
TEST(ZX509Cert, OrderClientChainFindsAP521Key) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/zx509-p521-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string pem = std::string(dir) + "/cert.pem";
    int code = -1;
    // The certificate is made on the spot with an unencrypted key, so that openssl does not ask
    // for a passphrase.
    ztest::RunCommand("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-521 -nodes "
                      "-subj /CN=client -days 2 -keyout '" +
                          std::string(dir) + "/key.pem' -out '" + pem + "' 2>/dev/null",
                      "", &code);
    ASSERT_EQ(code, 0);
    std::vector<Der> certs = ReadPemCerts(pem);
    // The certificate is already in memory, so the directory can go before the remaining checks
    // run. The exit code of the removal is not examined.
    ztest::RunCommand("rm -rf '" + std::string(dir) + "'", "", &code);
    ASSERT_EQ(certs.size(), 1u);
    Der own = certs[0], other = Load("good-rsa-leaf.pem");
    ZCertKey ownKey = {};
    ASSERT_TRUE(ZX509::ReadPublicKey(own.data(), int32_t(own.size()), &ownKey));
    // Confirms that the curve was recognised; otherwise the ordering below would not be testing a
    // P-521 match.
    ASSERT_EQ(ownKey.keyType, ZCertKey::kP521);
    // The client's own certificate is put second, so returning the input unchanged would fail.
    Der input = other;
    input.insert(input.end(), own.begin(), own.end());
    ZBytes out;
    ASSERT_TRUE(ZX509::OrderClientChain(input.data(), int32_t(input.size()), &ownKey, &out));
    // The two certificates are unrelated, so only the key can bring the right one to the front.
    // The other is kept behind it, not dropped.
    Der expected = own;
    expected.insert(expected.end(), other.begin(), other.end());
    EXPECT_EQ(Der(out.Data(), out.Data() + out.Size()), expected);
}
