// RSA signatures against the openssl command line in both directions, and
// the encoding and key edges that vectors do not reach.
#include "ZRsaPkcs1.h"
#include "ZRsaPss.h"
#include "ZRsaRaw.h"
#include "ZRsaTestKeys.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using rsatest::Bytes;

// The stream is a temporary, closed at the end of the statement, so the file is complete before a
// command run next reads it.
void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

Bytes ReadBytes(const std::string& path) {
    std::string s;
    EXPECT_TRUE(ztest::ReadFile(path, &s)) << path;
    return Bytes(s.begin(), s.end());
}

// Folds stderr into the returned text, so a failed check can print what openssl complained about.
std::string Shell(const std::string& command, int* code) {
    return ztest::RunCommand(command + " 2>&1", "", code);
}

// "name:\n    00:ab:..." blocks of `openssl pkey -text`.
Bytes TextNumber(const std::string& text, const std::string& name) {
    // The newline is part of the search: it picks the label that heads a hex block and passes over
    // a value printed on the label's own line, as openssl does with publicExponent.
    const size_t at = text.find(name + ":\n");
    EXPECT_NE(at, std::string::npos) << name;
    std::string hex;
    // Starts past the name, the colon and the newline; for "modulus" that is 7 + 2 = 9 characters
    // after the match.
    for (size_t i = at + name.size() + 2; i < text.size(); ++i) {
        const char c = text[i];
        // Lines of the block are indented, so a newline followed by anything but a space starts
        // the next label. Without this stop, hex letters of later labels would be added to the
        // number.
        if (c == '\n' && i + 1 < text.size() && text[i + 1] != ' ') break;
        if (isxdigit(uint8_t(c))) hex += c;
    }
    return ztest::FromHex(hex);
}

// Has openssl make three keys once for the suite and keeps them in static members. The folder also
// takes the message and signature files that the test and openssl hand to each other.
class ZRsaOpenSsl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A writable array, because mkdtemp replaces the X characters in place. The returned
        // pointer refers to this local, and m_dir takes a copy of the text.
        char tmpl[] = "/tmp/zrsa-XXXXXX";
        m_dir = mkdtemp(tmpl);
        // 2049 bits puts EM one byte below k; 3071 leaves the top byte part-filled.
        for (int bits : {2048, 2049, 3071}) {
            const std::string key = m_dir + "/k" + std::to_string(bits);
            int code = -1;
            Shell("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" +
                      std::to_string(bits) + " -out " + key + ".pem",
                  &code);
            ASSERT_EQ(code, 0);
            Shell("openssl pkey -in " + key + ".pem -pubout -out " + key + ".pub", &code);
            const std::string text = Shell("openssl pkey -in " + key + ".pem -noout -text", &code);
            ASSERT_EQ(code, 0);
            // The exponent is written out as bytes, 0x010001 = 65537, because openssl prints it in
            // decimal on one line and TextNumber reads hex blocks. The check after this confirms
            // that the key really uses it.
            m_keys.push_back({key,
                              TextNumber(text, "modulus"),
                              {0x01, 0x00, 0x01},
                              TextNumber(text, "privateExponent")});
            ASSERT_NE(text.find("publicExponent: 65537"), std::string::npos);
        }
    }
    static void TearDownTestSuite() {
        int code;
        Shell("rm -rf " + m_dir, &code);
    }
    // The path is a stem without extension: ".pem" is added for the private key and ".pub" for the
    // public one.
    struct Key {
        std::string path;
        Bytes n, e, d;
    };
    static std::string m_dir;
    static std::vector<Key> m_keys;
};
std::string ZRsaOpenSsl::m_dir;
std::vector<ZRsaOpenSsl::Key> ZRsaOpenSsl::m_keys;

// Runs 3 keys x 3 hashes x 4 schemes = 36 rounds. In a round openssl verifies our signature, then
// we verify one that openssl made over the same message file.
TEST_F(ZRsaOpenSsl, SignaturesCrossBothWays) {
    const Bytes msg = ztest::FromHex("48656c6c6f2c204f737472656c0a");
    WriteFile(m_dir + "/msg", msg);
    for (const Key& key : m_keys) {
        // A ZRsaKey is loaded with the modulus and one exponent, so signing with d and verifying
        // with e take two objects.
        ZRsaKey priv, pub;
        rsatest::Load(&priv, key.n, key.d);
        rsatest::Load(&pub, key.n, key.e);
        for (const char* hashName : {"SHA256", "SHA384", "SHA512"}) {
            const rsatest::Hash* h = rsatest::FindHash(hashName);
            const std::string dgst = std::string("openssl dgst -") + hashName;
            // Salt -1 is the hash length, -3 the largest that fits.
            for (int scheme : {0, -1, 0x100, -3}) {
                const bool pss = scheme != 0;
                // Scheme 0 already means PKCS #1 v1.5, so PSS with an empty salt travels as 0x100
                // and is turned back into salt length 0 here.
                const int32_t saltCode = scheme == 0x100 ? 0 : scheme;
                const std::string saltOpt = saltCode == -1   ? "digest"
                                            : saltCode == -3 ? "max"
                                                             : "0";
                // Without these options openssl dgst pads an RSA signature by PKCS #1 v1.5, which
                // is what scheme 0 needs.
                const std::string opts =
                    pss ? " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:" + saltOpt : "";
                const std::string where =
                    key.path + " " + hashName + " scheme " + std::to_string(scheme);
                Bytes sig(key.n.size());
                const bool signedOk =
                    pss ? ZRsa::SignPss(h->pss, h->length, &priv, msg.data(), int32_t(msg.size()),
                                        sig.data(), saltCode)
                        : h->signPkcs1(&priv, msg.data(), int32_t(msg.size()), sig.data());
                ASSERT_TRUE(signedOk) << where;
                WriteFile(m_dir + "/ours.sig", sig);
                int code = -1;
                const std::string out =
                    Shell(dgst + opts + " -verify " + key.path + ".pub -signature " + m_dir +
                              "/ours.sig " + m_dir + "/msg",
                          &code);
                EXPECT_EQ(code, 0) << where << ": " << out;

                Shell(dgst + opts + " -sign " + key.path + ".pem -out " + m_dir + "/peer.sig " +
                          m_dir + "/msg",
                      &code);
                // Must stop here on failure: peer.sig is reused by every round, and an older
                // signature could otherwise be read and judged in place of this one.
                ASSERT_EQ(code, 0) << where;
                const Bytes peer = ReadBytes(m_dir + "/peer.sig");
                // The code for the largest salt is for signing and is refused by verification, so
                // the length is read from the encoding instead.
                const int32_t verifySalt = saltCode == -3 ? ZRsa::kSaltAny : saltCode;
                const bool verified =
                    pss ? ZRsa::VerifyPss(h->pss, h->length, &pub, msg.data(), int32_t(msg.size()),
                                          peer.data(), int32_t(peer.size()), verifySalt)
                        : h->verifyPkcs1(&pub, msg.data(), int32_t(msg.size()), peer.data(),
                                         int32_t(peer.size()));
                EXPECT_TRUE(verified) << where;
            }
        }
    }
}

// Keys from python3 in sizes the edges need: 496 and 488 bits are the
// smallest and the refused modulus for SHA-256 PKCS#1 v1.5, 1020 bits leaves
// room above n in k bytes, 2049 bits gives emLen = k - 1.
class ZRsaEdges : public ::testing::Test {
protected:
    // Tests pick keys by position: 0 is 496 bits, 1 is 488, 2 is 1020, 3 is 2049 and 4 is 512. Add
    // new sizes at the end. The fixed seed gives the same keys on each run.
    static void SetUpTestSuite() { m_keys = rsatest::PythonKeys({496, 488, 1020, 2049, 512}, 151); }
    static void Private(ZRsaKey* key, int i) { rsatest::Load(key, m_keys[i].n, m_keys[i].d); }
    static void Public(ZRsaKey* key, int i) { rsatest::Load(key, m_keys[i].n, m_keys[i].e); }
    static std::vector<rsatest::KeyBytes> m_keys;
    // The tests pass its length as a literal 20, so the two must change together.
    const Bytes m_msg = Bytes(20, 0x61);
};
std::vector<rsatest::KeyBytes> ZRsaEdges::m_keys;

// The SHA-256 DigestInfo is 19 + 32 = 51 bytes, and the padding needs at least 11 more: 00 01,
// eight FF and 00. That makes 62 bytes, or 496 bits; a 488-bit key has 61 and must be refused.
TEST_F(ZRsaEdges, SmallestModulusForSha256Pkcs1) {
    ASSERT_EQ(m_keys.size(), 5u);
    ZRsaKey priv, pub;
    Private(&priv, 0);
    Public(&pub, 0);
    Bytes sig(62, 0xee);
    ASSERT_TRUE(ZRsa::SignPkcs1Sha256(&priv, m_msg.data(), 20, sig.data()));
    EXPECT_TRUE(ZRsa::VerifyPkcs1Sha256(&pub, m_msg.data(), 20, sig.data(), 62));
    // The raw public operation turns the signature back into its padded block, so the padding
    // itself can be looked at. The 22 hex digits compared are its first 11 bytes, everything
    // before the DigestInfo.
    Bytes em(62);
    ASSERT_TRUE(
        ZRsa::PublicOp(sig.data(), 62, m_keys[0].e.data(), 3, m_keys[0].n.data(), 62, em.data()));
    EXPECT_EQ(ztest::ToHex(em).substr(0, 22), "0001ffffffffffffffff00"); // eight FF

    Private(&priv, 1);
    Public(&pub, 1);
    Bytes small(61, 0xee);
    // The 0xee fill shows what a refusal does to the output: here all 61 bytes are cleared, so no
    // partial block is left behind.
    EXPECT_FALSE(ZRsa::SignPkcs1Sha256(&priv, m_msg.data(), 20, small.data()));
    EXPECT_EQ(small, Bytes(61, 0));
    EXPECT_FALSE(ZRsa::VerifyPkcs1Sha256(&pub, m_msg.data(), 20, small.data(), 61));
}

// Takes one good signature and swaps the exponent or modulus around it. The public exponents tried
// are 1, 2, 65536, n, n + 2 and 0. As n and n + 2 are odd, a parity check alone would not stop
// them; they break the rule that e is below n.
TEST_F(ZRsaEdges, KeyRules) {
    const Bytes& n = m_keys[2].n;
    Bytes sig(n.size());
    ZRsaKey priv;
    Private(&priv, 2);
    ASSERT_TRUE(ZRsa::SignPkcs1Sha256(&priv, m_msg.data(), 20, sig.data()));
    Bytes nPlus2 = n;
    nPlus2.back() += 2; // odd n ends odd; no carry for these keys
    ASSERT_EQ(n.back() & 1, 1);
    // Adding 2 to the last byte is right only without a carry: 0xfd becomes 0xff, but 0xff would
    // wrap to 0x01 and give a number below n.
    ASSERT_LT(n.back(), 0xfe);
    const Bytes publics[] = {{0x01}, {0x02}, {0x01, 0x00, 0x00}, n, nPlus2, {0x00, 0x00, 0x00}};
    for (const Bytes& e : publics) {
        ZRsaKey pub;
        rsatest::Load(&pub, n, e);
        EXPECT_FALSE(
            ZRsa::VerifyPkcs1Sha256(&pub, m_msg.data(), 20, sig.data(), int32_t(sig.size())))
            << ztest::ToHex(e).substr(0, 8);
        EXPECT_FALSE(ZRsa::VerifyPssSha256(&pub, m_msg.data(), 20, sig.data(), int32_t(sig.size()),
                                           ZRsa::kSaltAny));
    }
    // A private exponent of 1 would leave the padded message as its own signature. The refusal
    // clears the whole output.
    ZRsaKey one;
    rsatest::Load(&one, n, {0x01});
    Bytes out(n.size(), 0xee);
    EXPECT_FALSE(ZRsa::SignPkcs1Sha256(&one, m_msg.data(), 20, out.data()));
    EXPECT_EQ(out, Bytes(n.size(), 0));
    EXPECT_FALSE(ZRsa::SignPssSha256(&one, m_msg.data(), 20, out.data(), 0));
    // Oddness is asked of the public exponent but not of the private one: 0x0200 = 512 signs
    // without an error. The result is not verified here, as this exponent matches no public key.
    ZRsaKey even;
    rsatest::Load(&even, n, {0x02, 0x00});
    EXPECT_TRUE(ZRsa::SignPkcs1Sha256(&even, m_msg.data(), 20, out.data()));
    ZRsaKey evenModulus;
    // n is odd, so flipping its lowest bit gives n - 1, an even modulus of the same length. The
    // exponent stays the real d, which leaves the modulus as the reason for the refusal.
    Bytes nEven = n;
    nEven.back() ^= 1;
    rsatest::Load(&evenModulus, nEven, m_keys[2].d);
    EXPECT_FALSE(ZRsa::SignPkcs1Sha256(&evenModulus, m_msg.data(), 20, out.data()));
}

// One signature value must have one accepted form. The first half changes the length and keeps the
// value; the second keeps the length and adds n to the value.
TEST_F(ZRsaEdges, SignatureMustBeExactlyKBytesAndBelowN) {
    ZRsaKey priv, pub;
    Private(&priv, 4);
    Public(&pub, 4);
    // A signature whose value has a leading zero byte, found by trying messages.
    Bytes sig(64), m(4);
    bool found = false;
    // Both primes have their two top bits set, so the first byte of n is at least 0x90 and about
    // one signature in 144 to 256 starts with zero. The loop stops on a hit before m changes, so m
    // and sig still belong together afterwards.
    for (uint32_t i = 0; i < 20000 && !found; ++i) {
        memcpy(m.data(), &i, 4);
        ASSERT_TRUE(ZRsa::SignPkcs1Sha256(&priv, m.data(), 4, sig.data()));
        found = sig[0] == 0;
    }
    ASSERT_TRUE(found);
    EXPECT_TRUE(ZRsa::VerifyPkcs1Sha256(&pub, m.data(), 4, sig.data(), 64));
    // Dropping the zero byte, or adding another one below, leaves the same integer. A verifier
    // that compared values alone would accept 63 and 65 bytes, so the length has to be checked
    // against k = 64.
    EXPECT_FALSE(ZRsa::VerifyPkcs1Sha256(&pub, m.data(), 4, sig.data() + 1, 63));
    Bytes longer(1, 0);
    longer.insert(longer.end(), sig.begin(), sig.end());
    EXPECT_FALSE(ZRsa::VerifyPkcs1Sha256(&pub, m.data(), 4, longer.data(), 65));

    // s + n has the same value mod n but is not below n.
    ZRsaKey priv2, pub2;
    Private(&priv2, 2);
    Public(&pub2, 2);
    const Bytes& n = m_keys[2].n;
    Bytes s(n.size());
    ASSERT_TRUE(ZRsa::SignPkcs1Sha256(&priv2, m_msg.data(), 20, s.data()));
    // The 1020-bit key has four spare bits in its 128 bytes. As s is below n, s + n stays below
    // 2^1021 and fits without growing.
    Bytes sum(n.size());
    unsigned carry = 0;
    // Adds from the last byte to the first, as the numbers are big-endian. 0xff + 0x02 = 0x101
    // stores 0x01 and carries 1; the largest step, 255 + 255 + 1 = 511, still carries just 1.
    for (size_t i = n.size(); i-- > 0;) {
        carry += unsigned(s[i]) + n[i];
        sum[i] = uint8_t(carry);
        carry >>= 8;
    }
    ASSERT_EQ(carry, 0u);
    // The unchanged s must pass first, or the two refusals after it would prove nothing. n itself
    // is the smallest value out of range.
    EXPECT_TRUE(ZRsa::VerifyPkcs1Sha256(&pub2, m_msg.data(), 20, s.data(), int32_t(s.size())));
    EXPECT_FALSE(ZRsa::VerifyPkcs1Sha256(&pub2, m_msg.data(), 20, sum.data(), int32_t(sum.size())));
    EXPECT_FALSE(ZRsa::VerifyPkcs1Sha256(&pub2, m_msg.data(), 20, n.data(), int32_t(n.size())));
}

// PSS encodes into one bit less than the modulus: 2048 bits, or 256 bytes, while k is (2049 + 7) /
// 8 = 257. The byte left over in front is not covered by the encoding and must be checked to be
// zero.
TEST_F(ZRsaEdges, PssWithEncodedMessageOneByteShort) {
    ZRsaKey priv, pub;
    Private(&priv, 3);
    Public(&pub, 3);
    const rsatest::KeyBytes& key = m_keys[3];
    const int32_t k = int32_t(key.n.size());
    ASSERT_EQ(k, 257);
    Bytes sig(static_cast<size_t>(k));
    ASSERT_TRUE(ZRsa::SignPssSha256(&priv, m_msg.data(), 20, sig.data(), ZRsa::kSaltHashLength));
    // The literal 32 is the SHA-256 digest length, so it must agree with the hash-length code used
    // for signing.
    EXPECT_TRUE(ZRsa::VerifyPssSha256(&pub, m_msg.data(), 20, sig.data(), k, 32));
    Bytes block(static_cast<size_t>(k));
    ASSERT_TRUE(ZRsa::PublicOp(sig.data(), k, key.e.data(), 3, key.n.data(), k, block.data()));
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block.back(), 0xbc);

    // The same block with its spare first byte set, signed raw: refused.
    block[0] = 0x01;
    // The 256 bytes after the first are still a good encoding, so a verifier that skipped the
    // spare byte would accept this block.
    Bytes forged(static_cast<size_t>(k));
    ASSERT_TRUE(ZRsa::PrivateOp(block.data(), k, key.d.data(), int32_t(key.d.size()), key.n.data(),
                                k, forged.data()));
    EXPECT_FALSE(ZRsa::VerifyPssSha256(&pub, m_msg.data(), 20, forged.data(), k, 32));
}

// Signs with an empty, a hash-length and the largest salt, then verifies each signature under each
// length code. A fixed code accepts just the signature with that salt length, while kSaltAny takes
// all three.
TEST_F(ZRsaEdges, PssSaltLengthCodes) {
    ZRsaKey priv, pub;
    Private(&priv, 2);
    Public(&pub, 2);
    const int32_t k = int32_t(m_keys[2].n.size());
    auto verify = [&](const Bytes& sig, int32_t salt) {
        return ZRsa::VerifyPssSha256(&pub, m_msg.data(), 20, sig.data(), k, salt);
    };
    const size_t kk = static_cast<size_t>(k);
    Bytes zero1(kk), zero2(kk), hashLen(kk), max(kk);
    ASSERT_TRUE(ZRsa::SignPssSha256(&priv, m_msg.data(), 20, zero1.data(), 0));
    ASSERT_TRUE(ZRsa::SignPssSha256(&priv, m_msg.data(), 20, zero2.data(), 0));
    EXPECT_EQ(zero1, zero2); // no salt: deterministic
    ASSERT_TRUE(ZRsa::SignPssSha256(&priv, m_msg.data(), 20, hashLen.data(), -1));
    ASSERT_TRUE(ZRsa::SignPssSha256(&priv, m_msg.data(), 20, max.data(), -3));

    struct Row {
        const Bytes* sig;
        bool any, hashLength, zero;
    };
    const Row rows[] = {
        {&zero1, true, false, true}, {&hashLen, true, true, false}, {&max, true, false, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(verify(*r.sig, ZRsa::kSaltAny), r.any);
        EXPECT_EQ(verify(*r.sig, ZRsa::kSaltHashLength), r.hashLength);
        EXPECT_EQ(verify(*r.sig, 0), r.zero);
        EXPECT_FALSE(verify(*r.sig, ZRsa::kSaltMax)); // signing only
        EXPECT_FALSE(verify(*r.sig, -4));
    }
    // The encoding is (1020 + 6) / 8 = 128 bytes. Taking off the 32-byte hash and two fixed bytes
    // leaves 94 for the salt, so 95 is refused further down.
    const int32_t maxSalt = (1020 + 6) / 8 - 32 - 2;
    EXPECT_TRUE(verify(max, maxSalt));

    Bytes out(static_cast<size_t>(k), 0xee);
    // The mirror of kSaltMax: "any" tells a verifier to find the length, which gives a signer
    // nothing to go by.
    EXPECT_FALSE(ZRsa::SignPssSha256(&priv, m_msg.data(), 20, out.data(), ZRsa::kSaltAny));
    EXPECT_EQ(out, Bytes(size_t(k), 0));
    EXPECT_FALSE(ZRsa::SignPssSha256(&priv, m_msg.data(), 20, out.data(), maxSalt + 1));
}

// 100 bytes from a 48-byte digest need three blocks: two whole ones and 4 bytes of the third. This
// covers both the counter and the cut at the end.
TEST(ZRsaMgf1, MatchesPythonAndChecksArguments) {
    const Bytes seed = ztest::FromHex("0102030405");
    Bytes mask(100);
    ASSERT_TRUE(ZRsa::Mgf1(ZRsa::PssDigestSha384, 48, seed.data(), 5, mask.data(), 100));
    int code = -1;
    const std::string expected = ztest::RunPython(
        "import hashlib\n"
        "seed = bytes.fromhex('0102030405')\n"
        "out = b''.join(hashlib.sha384(seed + i.to_bytes(4, 'big')).digest() for i in range(3))\n"
        "print(out[:100].hex())\n",
        "", &code);
    EXPECT_EQ(ztest::ToHex(mask) + "\n", expected);

    Bytes untouched(8, 0xee);
    // A mask length of zero leaves the buffer alone. The two refusals after it have a positive
    // length and clear the mask first.
    EXPECT_FALSE(ZRsa::Mgf1(ZRsa::PssDigestSha256, 32, seed.data(), 5, untouched.data(), 0));
    EXPECT_EQ(untouched, Bytes(8, 0xee));
    EXPECT_FALSE(ZRsa::Mgf1(ZRsa::PssDigestSha256, 0, seed.data(), 5, untouched.data(), 8));
    EXPECT_EQ(untouched, Bytes(8, 0));
    // Filled again because the call before left zeros, which would let the next check pass even if
    // nothing were written.
    untouched.assign(8, 0xee);
    EXPECT_FALSE(ZRsa::Mgf1(ZRsa::PssDigestSha256, 32, nullptr, 5, untouched.data(), 8));
    EXPECT_EQ(untouched, Bytes(8, 0));
}

TEST(ZRsaSignatureArguments, EarlyRefusalsLeaveTheOutputAlone) {
    ZRsaKey empty, zero;
    const uint8_t zeros[3] = {};
    rsatest::Load(&zero, Bytes(zeros, zeros + 3), Bytes(zeros, zeros + 3));
    // Leading zero bytes do not count, and zero itself is one byte long. This is why signing with
    // this key touches a single output byte, although three bytes were loaded.
    EXPECT_EQ(ZBigNum::ByteLength(&zero.n), 1);
    Bytes out(8, 0xee);
    const uint8_t m = 1;
    EXPECT_FALSE(ZRsa::SignPkcs1Sha256(&empty, &m, 1, out.data()));
    EXPECT_FALSE(ZRsa::SignPssSha256(&empty, &m, 1, out.data(), 0));
    EXPECT_EQ(out, Bytes(8, 0xee));
    // The null message is caught before the key rules, so the output is not yet cleared, unlike in
    // the next call with a real message.
    EXPECT_FALSE(ZRsa::SignPkcs1Sha256(&zero, nullptr, 1, out.data()));
    EXPECT_EQ(out, Bytes(8, 0xee));
    // A zero key is refused by the key rules: the one output byte is zeroed.
    EXPECT_FALSE(ZRsa::SignPkcs1Sha256(&zero, &m, 1, out.data()));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0xee);
    EXPECT_FALSE(ZRsa::VerifyPkcs1Sha256(&zero, &m, 1, out.data(), 1));
    EXPECT_FALSE(ZRsa::VerifyPkcs1Sha256(&empty, &m, 1, nullptr, 0));
}

} // namespace
