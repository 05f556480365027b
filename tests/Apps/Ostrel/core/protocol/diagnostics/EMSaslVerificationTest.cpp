/*
 * Tests the SASL verification from two sides. VerifySaslMechanisms runs with several credentials,
 * and its transcripts go in one batch to a Python script that builds the expected text by itself
 * and searches for secrets. The other tests feed responses made by ZSASL, some of them from wrong
 * credentials, straight to the EMSaslVerifier checks, to show that these refuse as well as accept.
 * SCRAM needs its steps in order, client first, server first, client final, server final, because
 * each one builds on the state left by the one before.
 */
#include "EMSaslVerification.h"
#include "EMDemoValues.h"
#include "EMJobTestSupport.h"
#include "EMSaslVerifier.h"
#include "ZBytes.h"
#include "ZSASL.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using emtest::Str;

// Recomputes every exchange from the constants with the standard library:
// the whole transcript must equal the one expected line for line, and no
// value derived from the password or the bearer token may appear in it.
const char kOracle[] = R"PY(
import base64, hashlib, hmac, json, sys
b64 = lambda b: base64.b64encode(b).decode()
problems = []
for c in json.load(sys.stdin):
    user, pw = c["user"].encode(), c["password"].encode()
    token, salt = c["token"].encode(), bytes.fromhex(c["salt"])
    challenge = c["challenge"].encode()
    cnonce, snonce = "rOprNGfwEbeRWgbNEkqO", "rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0"
    bare = b"n=" + user.replace(b"=", b"=3D").replace(b",", b"=2C") + b",r=" + cnonce.encode()
    sfirst = ("r=%s,s=%s,i=4096" % (snonce, b64(salt))).encode()
    without = ("c=biws,r=" + snonce).encode()
    auth = bare + b"," + sfirst + b"," + without
    salted = hashlib.pbkdf2_hmac("sha256", pw, salt, 4096, 32)
    ckey = hmac.new(salted, b"Client Key", "sha256").digest()
    proof = bytes(a ^ b for a, b in zip(ckey, hmac.new(hashlib.sha256(ckey).digest(), auth, "sha256").digest()))
    ssig = hmac.new(hmac.new(salted, b"Server Key", "sha256").digest(), auth, "sha256").digest()
    cram = user + b" " + hmac.new(pw, challenge, "md5").hexdigest().encode()
    plain = b"\0" + user + b"\0" + pw
    xo = b"user=" + user + b"\x01auth=Bearer " + token + b"\x01\x01"
    expected = "".join([
        "=== Zorva ZSASL Multi-Mechanism Verification ===\n",
        "[1] SASL PLAIN (RFC 4616): OK\n",
        "    C: AUTH PLAIN ******** (Base64 SASL PLAIN Token Masked)\n",
        "    S: 235 2.7.0 Authentication successful\n",
        "[2] SASL LOGIN (Two-Step Base64): OK\n", "    C: AUTH LOGIN\n", "    S: 334 VXNlcm5hbWU6\n",
        "    C: %s\n" % b64(user), "    S: 334 UGFzc3dvcmQ6\n", "    C: ******** (Base64 Password)\n",
        "    S: 235 2.7.0 Authentication successful\n",
        "[3] SASL CRAM-MD5 (RFC 2195 HMAC-MD5): OK\n", "    C: AUTH CRAM-MD5\n",
        "    S: 334 %s\n" % b64(challenge), "    C: ********\n",
        "    S: 235 2.7.0 CRAM-MD5 digest verified\n",
        "[4] SASL SCRAM-SHA-256 (RFC 7677 Mutual Auth + PBKDF2-4096): OK\n",
        "    C: AUTH SCRAM-SHA-256 %s\n" % b64(b"n,," + bare), "    S: 334 %s\n" % b64(sfirst),
        "    C: ********\n", "    S: 235 ******** (ServerSignature Verified)\n",
        "[5] SASL XOAUTH2 (OAuth 2.0 Bearer Token): OK\n", "    C: AUTHENTICATE XOAUTH2 ********\n",
        "    S: A01 OK XOAUTH2 authentication successful\n"])
    t = c["transcript"]
    if t != expected:
        problems.append("%r: transcript differs:\n%s\n---\n%s" % (c["user"], t, expected))
    final = without + b",p=" + b64(proof).encode()
    secrets = {"password": pw.decode(), "token": token.decode(), "plain": b64(plain),
               "base64 password": b64(pw), "cram": b64(cram), "cram hex": cram.decode().split(" ")[-1],
               "client-final": b64(final), "proof": b64(proof), "signature": b64(ssig),
               "server-final": b64(b"v=" + b64(ssig).encode()), "xoauth2": b64(xo)}
    for name, value in secrets.items():
        if value and value in t:
            problems.append("%r: %s shows in the transcript" % (c["user"], name))
print("\n".join(problems))
)PY";

// The first two fields go into the call. The other two are what the exchange must really have
// used, and Python computes with those, so a wrong fallback shows as a differing transcript.
struct SaslCase {
    const char* user; // null and empty: the demo values
    const char* password;
    std::string expectUser, expectPassword;
};

TEST(EMSaslVerificationTest, PythonRecomputesEveryExchange) {
    const SaslCase cases[] = {
        {"alice@mail.test", "s3cret", "alice@mail.test", "s3cret"},
        {nullptr, nullptr, kEMDemoSender, kEMDemoPassword},
        {"", "", kEMDemoSender, kEMDemoPassword},
        // The mechanisms take bytes: UTF-8 passes through unchanged.
        {"bob@mail.test", "pässwörd-密码-Ω", "bob@mail.test", "pässwörd-密码-Ω"},
        // SCRAM escapes "=" and "," in the name.
        {"a=b,c@mail.test", "p,=x\"\\", "a=b,c@mail.test", "p,=x\"\\"},
    };
    // The cases are gathered and checked in a single Python run; the user name in a reported
    // problem tells which one it was.
    nlohmann::json input = nlohmann::json::array();
    for (const SaslCase& c : cases) {
        ZString transcript;
        ASSERT_TRUE(EMProtocol::VerifySaslMechanisms(c.user, c.password, &transcript))
            << c.expectUser;
        // The salt travels as hex because JSON text can't hold raw bytes. The nonces aren't passed
        // along: the script has them written in, so they must be changed there whenever the
        // verification uses others.
        input.push_back({{"user", c.expectUser},
                         {"password", c.expectPassword},
                         {"token", kEMDemoBearerToken},
                         {"salt", ztest::ToHex(kEMDemoScramSalt, sizeof kEMDemoScramSalt)},
                         {"challenge", kEMDemoCramChallenge},
                         {"transcript", Str(transcript)}});
    }
    int exitCode = -1;
    std::string problems = ztest::RunPython(kOracle, input.dump(), &exitCode);
    EXPECT_EQ(exitCode, 0);
    // Printing an empty list of problems still ends the line, so a lone newline is the result
    // without problems.
    EXPECT_EQ(problems, "\n");
}

// The transcript is optional; without one the return value alone carries the result.
TEST(EMSaslVerificationTest, NullTranscriptStillVerifies) {
    EXPECT_TRUE(EMProtocol::VerifySaslMechanisms("carol@mail.test", "pw", nullptr));
}

// The server side refuses what a client computed from other credentials,
// so a fault in a client mechanism shows as a failed check.
TEST(EMSaslVerificationTest, VerifierRefusesOtherCredentials) {
    using namespace EMSaslVerifier;
    // The last argument is the authorization identity, the user to act as; null leaves it out.
    ZString plain = ZSASL::PlainResponse("u", "right", nullptr);
    EXPECT_TRUE(CheckPlain(plain, "u", "right"));
    EXPECT_FALSE(CheckPlain(plain, "u", "wrong"));
    EXPECT_FALSE(CheckPlain(plain, "v", "right"));
    // User and password are right here, but the response asks to act as admin, and that alone must
    // be enough to refuse it.
    EXPECT_FALSE(CheckPlain(ZSASL::PlainResponse("u", "right", "admin"), "u", "right"));
    EXPECT_FALSE(CheckPlain(ZString::FromCString("not base64!"), "u", "right"));
    // Tried in both directions, since a comparison that stops at the shorter text would accept
    // right against righ.
    EXPECT_FALSE(CheckLogin(ZSASL::LoginResponse("right"), "righ"));
    EXPECT_FALSE(CheckLogin(ZSASL::LoginResponse("righ"), "right"));

    // The client takes the challenge in Base64, as a server sends it, while CheckCramMd5 takes the
    // raw text. The 7 is the length of <1.2@x>.
    ZString challenge = ZBytes::FromData("<1.2@x>", 7).ToBase64();
    ZString cram = ZSASL::CramMd5Response("u", "right", challenge.CStr());
    EXPECT_TRUE(CheckCramMd5(cram, "u", "right", "<1.2@x>"));
    EXPECT_FALSE(CheckCramMd5(cram, "u", "wrong", "<1.2@x>"));
    // The digest covers the challenge, so a response to one challenge must not be accepted for
    // another, even with the right password.
    EXPECT_FALSE(CheckCramMd5(cram, "u", "right", "<1.3@x>"));

    ZString oauth = ZSASL::Xoauth2Response("u", "tok");
    EXPECT_TRUE(CheckXoauth2(oauth, "u", "tok"));
    // The token sent is a prefix of the one expected, so the comparison has to cover the full
    // length.
    EXPECT_FALSE(CheckXoauth2(oauth, "u", "tok2"));
}

TEST(EMSaslVerificationTest, ScramServerChecksTheProof) {
    struct Row {
        const char* clientPassword;
        bool accepted;
    } rows[] = {{"right", true}, {"wrong", false}, {"righ", false}};
    const uint8_t salt[4] = {1, 2, 3, 4};
    for (const Row& r : rows) {
        // Client and server are both new for each row, as they keep the nonces and messages of one
        // exchange.
        ZSASL client;
        EMSaslVerifier::Scram server("right", salt, 4);
        ZString first = ZSASL::ScramClientFirst(client, "u", "abc");
        ZString serverFirst = server.First(first, "def");
        // The nonce is the client's abc followed by the server's def. The salt bytes 1, 2, 3
        // encode to AQID and the last byte 4 to BA==, which gives AQIDBA==.
        ASSERT_EQ(Str(serverFirst), "r=abcdef,s=AQIDBA==,i=4096");
        // First returns the message as plain text, but ScramClientFinal wants it in Base64.
        ZString serverFirst64 =
            ZBytes::FromData(serverFirst.CStr(), uint32_t(serverFirst.Length())).ToBase64();
        // The client can't tell here that its password is wrong. It computes a proof all the same,
        // and the server finds the mismatch.
        ZString final = ZSASL::ScramClientFinal(client, serverFirst64.CStr(), r.clientPassword);
        ZString serverFinal;
        EXPECT_EQ(server.Final(final, &serverFinal), r.accepted) << r.clientPassword;
        // The client checks the server in turn. After a refusal it must not find a valid server
        // signature, so both sides agree on the outcome in each row.
        EXPECT_EQ(ZSASL::ScramVerifyServerFinal(client, serverFinal.CStr()), r.accepted);
    }
    // A client-first with channel binding, or a final for another nonce.
    EMSaslVerifier::Scram server("right", salt, 4);
    // An empty answer is how First refuses. The flag y in place of n is the difference from the
    // next line, which is accepted.
    EXPECT_TRUE(Str(server.First(ZBytes::FromData("y,,n=u,r=abc", 12).ToBase64(), "d")).empty());
    // This accepted message also starts the exchange that the final below belongs to.
    EXPECT_FALSE(Str(server.First(ZBytes::FromData("n,,n=u,r=abc", 12).ToBase64(), "d")).empty());
    ZString serverFinal;
    // The nonce of this exchange is abc followed by d, so a final that carries abcX belongs to
    // another one.
    EXPECT_FALSE(
        server.Final(ZBytes::FromData("c=biws,r=abcX,p=AAAA", 20).ToBase64(), &serverFinal));
}

} // namespace
