/*
 * Checks the client messages of PLAIN, LOGIN, XOAUTH2, CRAM-MD5 and SCRAM-SHA-256 against RFC
 * examples, hand-made bad input and values recomputed in Python. The response builders return
 * base64, so the tests decode a result or encode the text they expect. SCRAM alone keeps state:
 * one ZSASL object carries an exchange through client-first, client-final and the check of the
 * server's signature, in that order, and the later steps are refused on a fresh object. A refusal
 * shows as an empty string, or as false from the signature check.
 */
#include "ZSASL.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ZBytes.h"
#include "ZTestSupport.h"

namespace {

// Builds the result from pointer and size, so NUL bytes inside a decoded message, as PLAIN has
// them, are kept. Bad base64 gives a marker text rather than an empty string, so it cannot pass
// for an empty message.
std::string Decode(const ZString& base64) {
    ZBytes out;
    if (!ZBytes::FromBase64CStr(base64.CStr(), &out)) return "<not base64>";
    return std::string(reinterpret_cast<const char*>(out.Data()), size_t(out.Size()));
}

std::string Encode(const std::string& text) {
    return ZBytes::FromData(text.data(), uint32_t(text.size())).ToBase64().CStr();
}

// The lines python prints for a script; empty when it fails.
std::vector<std::string> PythonLines(const char* script) {
    int exitCode = 0;
    std::string out = ztest::RunPython(script, "", &exitCode);
    std::vector<std::string> lines;
    if (exitCode != 0) return lines;
    // Cuts at line feeds only and keeps empty lines, which the callers need because they find
    // values by position. Text after the last line feed is dropped.
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(out.substr(at, nl - at));
    return lines;
}

TEST(ZSASLTest, PlainFollowsRfc4616) {
    // The decoded texts hold NUL bytes, so they are built with an explicit length; without it the
    // first one would end at its leading NUL. For "tim" that is 1 + 3 + 1 + 16 = 21 bytes. A null
    // and an empty authzid both leave nothing before the first NUL.
    struct Case {
        const char* user;
        const char* password;
        const char* authzid;
        std::string decoded;
    } cases[] = {
        {"tim", "tanstaaftanstaaf", nullptr, std::string("\0tim\0tanstaaftanstaaf", 21)},
        {"Kurt", "xipj3plmq", "Ursel", std::string("Ursel\0Kurt\0xipj3plmq", 20)},
        {"u", "", "", std::string("\0u\0", 3)},
    };
    for (const Case& c : cases) {
        ZString r = ZSASL::PlainResponse(c.user, c.password, c.authzid);
        EXPECT_EQ(Decode(r), c.decoded) << c.user;
        EXPECT_EQ(std::string(r.CStr()), Encode(c.decoded));
    }
    // Null is refused for user and password, while the empty password in the table above is a
    // valid value and still gives a message.
    EXPECT_TRUE(ZSASL::PlainResponse(nullptr, "p", nullptr).IsEmpty());
    EXPECT_TRUE(ZSASL::PlainResponse("u", nullptr, nullptr).IsEmpty());
}

TEST(ZSASLTest, LoginAndXoauth2) {
    EXPECT_STREQ(ZSASL::LoginResponse("tim").CStr(), "dGlt");
    // An empty user and a null one give the same empty result, so a caller that must tell them
    // apart has to look at its own argument.
    EXPECT_TRUE(ZSASL::LoginResponse("").IsEmpty());
    EXPECT_TRUE(ZSASL::LoginResponse(nullptr).IsEmpty());
    // The expected literal is split after \x01 because a hex escape takes in all the hex digits
    // that follow: written in one piece, the "a" of "auth" would become part of the escape.
    EXPECT_EQ(Decode(ZSASL::Xoauth2Response("someuser@example.com",
                                            "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg")),
              "user=someuser@example.com\x01"
              "auth=Bearer ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg\x01\x01");
    EXPECT_TRUE(ZSASL::Xoauth2Response(nullptr, "t").IsEmpty());
    EXPECT_TRUE(ZSASL::Xoauth2Response("u", nullptr).IsEmpty());
}

TEST(ZSASLTest, CramMd5FollowsRfc2195) {
    // The decoded answer is the user, a space and the HMAC-MD5 in lower-case hex, keyed with the
    // password and taken over the decoded challenge, not over its base64 text.
    ZString r = ZSASL::CramMd5Response("tim", "tanstaaftanstaaf",
                                       "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+");
    EXPECT_EQ(Decode(r), "tim b913a602c7eda7a495b4e6e7334d3890");
    // Nothing at all, blanks only, characters outside the alphabet, and padding in the middle of
    // the text.
    const char* bad[] = {"", "   ", "not base64!", "PDE4=OTY"};
    for (const char* challenge : bad)
        EXPECT_TRUE(ZSASL::CramMd5Response("tim", "x", challenge).IsEmpty()) << challenge;
    // "PDE+" is well-formed base64, so in these two calls the null argument is the only ground for
    // the refusal.
    EXPECT_TRUE(ZSASL::CramMd5Response(nullptr, "x", "PDE+").IsEmpty());
    EXPECT_TRUE(ZSASL::CramMd5Response("tim", nullptr, "PDE+").IsEmpty());
    EXPECT_TRUE(ZSASL::CramMd5Response("tim", "x", nullptr).IsEmpty());
}

// RFC 7677, section 3.
const char kUser[] = "user";
const char kPassword[] = "pencil";
const char kClientNonce[] = "rOprNGfwEbeRWgbNEkqO";
// The r= value starts with kClientNonce and goes on with the server's own part; a client accepts
// the message only in that form.
const char kServerFirst[] =
    "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096";

TEST(ZSASLTest, ScramSha256FollowsRfc7677) {
    ZSASL scram;
    EXPECT_EQ(Decode(ZSASL::ScramClientFirst(scram, kUser, kClientNonce)),
              "n,,n=user,r=rOprNGfwEbeRWgbNEkqO");
    // The c= field of the client-final is the base64 of the "n,," that opened the client-first.
    // The proof covers both client messages and the server-first, so scram has to remember the
    // earlier ones.
    ZString final = ZSASL::ScramClientFinal(scram, Encode(kServerFirst).c_str(), kPassword);
    EXPECT_EQ(Decode(final), "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
                             "p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=");
    EXPECT_TRUE(ZSASL::ScramVerifyServerFinal(
        scram, Encode("v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=").c_str()));
    // The flag stays set: the same message verifies again.
    EXPECT_TRUE(ZSASL::ScramVerifyServerFinal(
        scram, Encode("v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=").c_str()));
}

TEST(ZSASLTest, ScramEscapesTheUserAndChecksTheNonce) {
    ZSASL scram;
    // The equals sign becomes =3D and the comma =2C. Replacing the comma first and the equals sign
    // afterwards would escape twice and give "a=3Db=3D2Cc".
    EXPECT_EQ(Decode(ZSASL::ScramClientFirst(scram, "a=b,c", "abc")), "n,,n=a=3Db=2Cc,r=abc");
    // A nonce must be non-empty printable ASCII without a comma, which would end the r= attribute
    // early. The list tries an empty one, a comma, a space, a control character and DEL.
    const char* badNonces[] = {"", "a,b", "a b", "a\x01", "\x7f"};
    for (const char* nonce : badNonces)
        EXPECT_TRUE(ZSASL::ScramClientFirst(scram, "u", nonce).IsEmpty()) << nonce;
    EXPECT_TRUE(ZSASL::ScramClientFirst(scram, nullptr, "abc").IsEmpty());
    EXPECT_TRUE(ZSASL::ScramClientFirst(scram, "u", nullptr).IsEmpty());
    // The messages passed here are the ones that succeed in the RFC 7677 test, so the refusals
    // come from the missing earlier steps alone.
    ZSASL fresh;
    EXPECT_TRUE(ZSASL::ScramClientFinal(fresh, Encode(kServerFirst).c_str(), kPassword).IsEmpty());
    EXPECT_FALSE(ZSASL::ScramVerifyServerFinal(
        fresh, Encode("v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=").c_str()));
}

TEST(ZSASLTest, ScramAttribute) {
    // An attribute counts only at the start or right after a comma, and its name is exactly one
    // letter: in "rr=1,r=2" the first field is passed over and r is "2". The first match wins, and
    // the value runs to the next comma, so "v=a=b" gives "a=b". A missing attribute and an empty
    // one both give "".
    struct Case {
        const char* message;
        char letter;
        const char* value;
    } cases[] = {
        {"r=abc,s=salt,i=4096", 's', "salt"},
        {"r=abc,s=salt,i=4096", 'i', "4096"},
        {"r=abc,s=salt,i=4096", 'x', ""},
        {"xx,r=1,r=2", 'r', "1"},
        {"r=,s=1", 'r', ""},
        {"rr=1,r=2", 'r', "2"},
        {"v=a=b", 'v', "a=b"},
        {"", 'r', ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ZSASL::ScramAttribute(ZString::FromCString(c.message), c.letter).CStr(),
                     c.value)
            << c.message << " " << c.letter;
}

// Server messages a client must refuse; the exchange starts from the RFC
// 7677 client-first message.
TEST(ZSASLTest, ScramRefusesTamperedServerMessages) {
    // The server's nonce has to begin with the client's and add something to it, so an equal or
    // shorter one is refused. The counts lie just outside the range, at 4095 and 1000001, or are
    // not plain numbers. A SHA-256 signature has 32 bytes, hence the well-formed base64 values of
    // 31 and 33 bytes, which must fail on length.
    struct Case {
        const char* name;
        const char* serverFirst;
        // Null marks a case whose server-first must itself be refused.
        const char* serverFinal; // checked after a good server-first
    } cases[] = {
        {"foreign nonce", "r=XXprNGfwEbeRWgbNEkqO%hvYD,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096", nullptr},
        {"equal nonce", "r=rOprNGfwEbeRWgbNEkqO,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096", nullptr},
        {"short nonce", "r=rOprNGfw,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096", nullptr},
        {"i=0", "r=rOprNGfwEbeRWgbNEkqO%hv,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=0", nullptr},
        {"i=4095", "r=rOprNGfwEbeRWgbNEkqO%hv,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4095", nullptr},
        {"i=1000001", "r=rOprNGfwEbeRWgbNEkqO%hv,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=1000001", nullptr},
        {"i=-4096", "r=rOprNGfwEbeRWgbNEkqO%hv,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=-4096", nullptr},
        {"i=4096x", "r=rOprNGfwEbeRWgbNEkqO%hv,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096x", nullptr},
        {"bad salt", "r=rOprNGfwEbeRWgbNEkqO%hv,s=W22Z!J0SNY7s,i=4096", nullptr},
        {"empty salt", "r=rOprNGfwEbeRWgbNEkqO%hv,s=,i=4096", nullptr},
        {"no salt", "r=rOprNGfwEbeRWgbNEkqO%hv,i=4096", nullptr},
        {"e=", kServerFirst, "e=invalid-proof"},
        {"31-byte v", kServerFirst, "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95A=="},
        {"33-byte v", kServerFirst, "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4A"},
        {"wrong v", kServerFirst, "v=7rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="},
        {"v not base64", kServerFirst, "v=6rriTRBi23Wp!R/wtup+mMhUZUn/dB5nLTJRsjl95G4="},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that nothing left by an earlier exchange can decide the
        // result.
        ZSASL scram;
        ASSERT_FALSE(ZSASL::ScramClientFirst(scram, kUser, kClientNonce).IsEmpty());
        ZString final = ZSASL::ScramClientFinal(scram, Encode(c.serverFirst).c_str(), kPassword);
        if (!c.serverFinal) {
            EXPECT_TRUE(final.IsEmpty()) << c.name;
            // This signature is the right one for the RFC exchange. It must still fail, because a
            // refused server-first leaves nothing to check it against.
            EXPECT_FALSE(ZSASL::ScramVerifyServerFinal(
                scram, Encode("v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=").c_str()))
                << c.name;
            continue;
        }
        ASSERT_FALSE(final.IsEmpty()) << c.name;
        EXPECT_FALSE(ZSASL::ScramVerifyServerFinal(scram, Encode(c.serverFinal).c_str())) << c.name;
    }
    ZSASL scram;
    // Without a client-first the call below would be refused for that reason and would say nothing
    // about the base64.
    ZSASL::ScramClientFirst(scram, kUser, kClientNonce);
    EXPECT_TRUE(ZSASL::ScramClientFinal(scram, "%%%", kPassword).IsEmpty());
    EXPECT_TRUE(ZSASL::ScramClientFinal(scram, Encode(kServerFirst).c_str(), nullptr).IsEmpty());
}

// Random users, passwords, nonces, salts and counts, recomputed with
// python's hashlib and hmac.
TEST(ZSASLTest, ScramMatchesPythonHashlib) {
    // The fixed seed makes a failure repeatable. Users draw on '=' and ',' to exercise the
    // escaping, nonces leave out the comma, and passwords may be empty. Each value is printed as
    // base64, one to a line, so the server messages can go to ZSASL just as they are read.
    const char* script = R"(
import base64, hashlib, hmac, random, sys
rnd = random.Random(7)
def text(n, alphabet):
    return ''.join(rnd.choice(alphabet) for _ in range(n))
printable = ''.join(chr(c) for c in range(0x21, 0x7f) if c != 0x2c)
for k in range(12):
    user = text(rnd.randint(1, 20), 'abcXYZ09=,._@')
    password = text(rnd.randint(0, 40), printable + ' ')
    cnonce = text(rnd.randint(1, 32), printable)
    snonce = cnonce + text(rnd.randint(1, 24), printable)
    salt = bytes(rnd.getrandbits(8) for _ in range(rnd.randint(1, 40)))
    count = rnd.choice([4096, 4097, 5000, 10000])
    bare = 'n=' + user.replace('=', '=3D').replace(',', '=2C') + ',r=' + cnonce
    first = 'r=%s,s=%s,i=%d' % (snonce, base64.b64encode(salt).decode(), count)
    salted = hashlib.pbkdf2_hmac('sha256', password.encode(), salt, count)
    ckey = hmac.new(salted, b'Client Key', 'sha256').digest()
    stored = hashlib.sha256(ckey).digest()
    without = 'c=biws,r=' + snonce
    auth = (bare + ',' + first + ',' + without).encode()
    proof = bytes(a ^ b for a, b in zip(ckey, hmac.new(stored, auth, 'sha256').digest()))
    skey = hmac.new(salted, b'Server Key', 'sha256').digest()
    sig = hmac.new(skey, auth, 'sha256').digest()
    final = without + ',p=' + base64.b64encode(proof).decode()
    for v in (user, password, cnonce, first, final, 'v=' + base64.b64encode(sig).decode()):
        print(base64.b64encode(v.encode()).decode())
)";
    std::vector<std::string> lines = PythonLines(script);
    // 12 exchanges of 6 lines: user, password, client nonce, server-first, client-final,
    // server-final. A failed script yields no lines and stops here, before the loop indexes into
    // them.
    ASSERT_EQ(lines.size(), 72u);
    for (size_t i = 0; i < lines.size(); i += 6) {
        std::string user = Decode(ZString::FromCString(lines[i].c_str()));
        std::string password = Decode(ZString::FromCString(lines[i + 1].c_str()));
        // An empty password is printed as an empty line; clearing makes the password empty
        // whatever Decode returned for that line.
        if (lines[i + 1].empty()) password.clear();
        std::string nonce = Decode(ZString::FromCString(lines[i + 2].c_str()));
        ZSASL scram;
        ASSERT_FALSE(ZSASL::ScramClientFirst(scram, user.c_str(), nonce.c_str()).IsEmpty());
        ZString final = ZSASL::ScramClientFinal(scram, lines[i + 3].c_str(), password.c_str());
        EXPECT_STREQ(final.CStr(), lines[i + 4].c_str()) << user;
        EXPECT_TRUE(ZSASL::ScramVerifyServerFinal(scram, lines[i + 5].c_str())) << user;
    }
}

TEST(ZSASLTest, CramMd5MatchesPythonHmac) {
    // Passwords run up to 90 characters, past the 64-byte block of MD5, where HMAC hashes the key
    // before using it. User and password are printed as plain text, which works because their
    // alphabets hold no line end.
    const char* script = R"(
import base64, hmac, random
rnd = random.Random(11)
for k in range(10):
    user = ''.join(rnd.choice('abc.@XYZ') for _ in range(rnd.randint(1, 12)))
    password = ''.join(rnd.choice('pqr!# 89') for _ in range(rnd.randint(0, 90)))
    challenge = bytes(rnd.getrandbits(8) for _ in range(rnd.randint(1, 120)))
    digest = hmac.new(password.encode(), challenge, 'md5').hexdigest()
    print(user); print(password); print(base64.b64encode(challenge).decode())
    print(base64.b64encode((user + ' ' + digest).encode()).decode())
)";
    std::vector<std::string> lines = PythonLines(script);
    // 10 rounds of 4 lines: user, password, challenge, expected answer. An empty password still
    // takes up its line, so the groups of four stay aligned.
    ASSERT_EQ(lines.size(), 40u);
    for (size_t i = 0; i < lines.size(); i += 4)
        EXPECT_STREQ(
            ZSASL::CramMd5Response(lines[i].c_str(), lines[i + 1].c_str(), lines[i + 2].c_str())
                .CStr(),
            lines[i + 3].c_str());
}

} // namespace
