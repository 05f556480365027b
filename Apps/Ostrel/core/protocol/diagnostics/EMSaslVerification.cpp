/*
 * Plays both sides of five SASL exchanges in memory: the client responses come from ZSASL and the
 * mail client builders, and EMSaslVerifier checks them. Each mechanism function returns false at
 * the first mismatch and appends its transcript lines only after its checks passed. Responses
 * computed from the password or token are held in a Secrets object, which wipes them on return,
 * while the transcript gets fixed mask text in their place. VerifySaslMechanisms supplies default
 * credentials, chains the five and hands out the transcript at the end.
 */
#include "EMSaslVerification.h"

#include <cstring>

#include "EMDemoValues.h"
#include "EMSaslVerifier.h"
#include "ZBytes.h"
#include "ZIMAPClient.h"
#include "ZPOP3Client.h"
#include "ZSASL.h"
#include "ZSMTPClient.h"

namespace {

// The nonces of the example exchange in RFC 7677: the client's, and the part
// the server adds to it.
constexpr char kScramClientNonce[] = "rOprNGfwEbeRWgbNEkqO";
constexpr char kScramServerPart[] = "%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0";

// The texts of one step that hold secrets, wiped on every path out of it.
class Secrets {
public:
    Secrets() = default;
    ~Secrets() {
        for (ZString& text : m_texts)
            text.SecureClear();
        for (ZBytes& bytes : m_bytes)
            bytes.SecureRelease();
    }
    Secrets(const Secrets&) = delete;
    Secrets& operator=(const Secrets&) = delete;

    // Callers must keep the index within the arrays: 0 to 2 here, 0 or 1 for Bytes.
    ZString& Text(int32_t i) { return m_texts[i]; }
    ZBytes& Bytes(int32_t i) { return m_bytes[i]; }

private:
    ZString m_texts[3];
    ZBytes m_bytes[2];
};

void Add(ZString& transcript, const char* text) {
    transcript.AppendCString(text);
}

// before, the value, after.
void AddLine(ZString& transcript, const char* before, const ZString& value, const char* after) {
    transcript.AppendCString(before);
    transcript.Append(value);
    transcript.AppendCString(after);
}

ZString Base64Of(const char* text) {
    return ZBytes::FromData(text, uint32_t(strlen(text))).ToBase64();
}

// The command is exactly prefix, the response and CR LF.
bool Carries(const ZBytes& command, const char* prefix, const ZString& response) {
    int32_t prefixLength = int32_t(strlen(prefix));
    // The size test comes before the memcmp calls and keeps them within the command. With the
    // 11-character prefix "AUTH PLAIN " and an 8-character response the size must be 11 + 8 + 2 =
    // 21. An empty response is refused, since a bare prefix with CR LF would otherwise match.
    return !response.IsEmpty() && command.Size() == prefixLength + response.Length() + 2 &&
           memcmp(command.Data(), prefix, size_t(prefixLength)) == 0 &&
           memcmp(command.Data() + prefixLength, response.CStr(), size_t(response.Length())) == 0 &&
           memcmp(command.Data() + prefixLength + response.Length(), "\r\n", 2) == 0;
}

// The SMTP and IMAP commands must both carry the very response ZSASL built, so the one CheckPlain
// call covers all three.
bool Plain(const char* user, const char* password, ZString& t) {
    Secrets s;
    ZString& response = s.Text(0);
    response = ZSASL::PlainResponse(user, password, nullptr);
    s.Bytes(0) = ZSMTPClient::BuildAuthPlain(nullptr, user, password);
    s.Bytes(1) = ZIMAPBuildAuthenticatePlain("A01", user, password, nullptr);
    if (!Carries(s.Bytes(0), "AUTH PLAIN ", response) ||
        !Carries(s.Bytes(1), "A01 AUTHENTICATE PLAIN ", response) ||
        !EMSaslVerifier::CheckPlain(response, user, password))
        return false;
    Add(t, "[1] SASL PLAIN (RFC 4616): OK\n");
    Add(t, "    C: AUTH PLAIN ******** (Base64 SASL PLAIN Token Masked)\n");
    Add(t, "    S: 235 2.7.0 Authentication successful\n");
    return true;
}

bool Login(const char* user, const char* password, ZString& t) {
    Secrets s;
    // The user name is no secret here and is shown in the transcript, so only the password step
    // goes into s.
    ZString userStep = ZSASL::LoginResponse(user);
    ZString& passwordStep = s.Text(0);
    passwordStep = ZSASL::LoginResponse(password);
    if (!EMSaslVerifier::CheckLogin(userStep, user) ||
        !EMSaslVerifier::CheckLogin(passwordStep, password))
        return false;
    Add(t, "[2] SASL LOGIN (Two-Step Base64): OK\n");
    Add(t, "    C: AUTH LOGIN\n");
    Add(t, "    S: 334 VXNlcm5hbWU6\n");
    AddLine(t, "    C: ", userStep, "\n");
    Add(t, "    S: 334 UGFzc3dvcmQ6\n");
    Add(t, "    C: ******** (Base64 Password)\n");
    Add(t, "    S: 235 2.7.0 Authentication successful\n");
    return true;
}

bool CramMd5(const char* user, const char* password, ZString& t) {
    Secrets s;
    // The client receives the challenge in Base64, while the verifier computes its digest over the
    // plain text.
    ZString challenge = Base64Of(kEMDemoCramChallenge);
    ZString& response = s.Text(0);
    response = ZSASL::CramMd5Response(user, password, challenge.CStr());
    s.Bytes(0) = ZSMTPClient::BuildCramMd5Response(user, password, challenge.CStr());
    // The prefix is empty because the reply to a challenge is sent as the bare response and CR LF.
    if (!Carries(s.Bytes(0), "", response) ||
        !EMSaslVerifier::CheckCramMd5(response, user, password, kEMDemoCramChallenge))
        return false;
    Add(t, "[3] SASL CRAM-MD5 (RFC 2195 HMAC-MD5): OK\n");
    Add(t, "    C: AUTH CRAM-MD5\n");
    AddLine(t, "    S: 334 ", challenge, "\n");
    Add(t, "    C: ********\n");
    Add(t, "    S: 235 2.7.0 CRAM-MD5 digest verified\n");
    return true;
}

// Runs the four SCRAM messages in order. The client and server objects each carry state from the
// first messages that their final step needs, so the calls can't be reordered.
bool Scram(const char* user, const char* password, ZString& t) {
    Secrets s;
    ZSASL client;
    EMSaslVerifier::Scram server(password, kEMDemoScramSalt, int32_t(sizeof kEMDemoScramSalt));
    ZString clientFirst = ZSASL::ScramClientFirst(client, user, kScramClientNonce);
    ZString serverFirst = server.First(clientFirst, kScramServerPart);
    if (serverFirst.IsEmpty()) return false;
    // First returns plain text, so it is encoded here; Final already returns Base64 and its text
    // goes to the client as it is.
    ZString serverFirst64 = Base64Of(serverFirst.CStr());
    ZString& clientFinal = s.Text(0);
    ZString& serverFinal = s.Text(1);
    clientFinal = ZSASL::ScramClientFinal(client, serverFirst64.CStr(), password);
    // Proof runs both ways: the server accepts the client's proof, then the client checks the
    // server's signature.
    if (!server.Final(clientFinal, &serverFinal) ||
        !ZSASL::ScramVerifyServerFinal(client, serverFinal.CStr()))
        return false;
    Add(t, "[4] SASL SCRAM-SHA-256 (RFC 7677 Mutual Auth + PBKDF2-4096): OK\n");
    AddLine(t, "    C: AUTH SCRAM-SHA-256 ", clientFirst, "\n");
    AddLine(t, "    S: 334 ", serverFirst64, "\n");
    Add(t, "    C: ********\n");
    Add(t, "    S: 235 ******** (ServerSignature Verified)\n");
    return true;
}

bool Xoauth2(const char* user, ZString& t) {
    Secrets s;
    ZString& response = s.Text(0);
    response = ZSASL::Xoauth2Response(user, kEMDemoBearerToken);
    s.Bytes(0) = ZBuildAuthXoauth2Command(user, kEMDemoBearerToken);
    if (!Carries(s.Bytes(0), "AUTH XOAUTH2 ", response) ||
        !EMSaslVerifier::CheckXoauth2(response, user, kEMDemoBearerToken))
        return false;
    Add(t, "[5] SASL XOAUTH2 (OAuth 2.0 Bearer Token): OK\n");
    Add(t, "    C: AUTHENTICATE XOAUTH2 ********\n");
    Add(t, "    S: A01 OK XOAUTH2 authentication successful\n");
    return true;
}

} // namespace

namespace EMProtocol {

bool VerifySaslMechanisms(const char* user, const char* password, ZString* transcript) {
    if (!user || !user[0]) user = kEMDemoSender;
    if (!password || !password[0]) password = kEMDemoPassword;
    ZString t = ZString::FromCString("=== Zorva ZSASL Multi-Mechanism Verification ===\n");
    bool ok = Plain(user, password, t) && Login(user, password, t) && CramMd5(user, password, t) &&
              Scram(user, password, t) && Xoauth2(user, t);
    // t is built aside so that a failed run leaves the caller's transcript untouched.
    if (ok && transcript) *transcript = t;
    return ok;
}

} // namespace EMProtocol
