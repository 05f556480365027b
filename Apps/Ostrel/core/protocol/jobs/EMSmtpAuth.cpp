// SMTP authentication of the send job. Each AUTH command and credential
// line shows "********" in place of its base64 argument; only the LOGIN
// exchange's user name is shown. Every credential is wiped after use.
#include "EMAccount.h"
#include "EMImapText.h"
#include "EMJobTexts.h"
#include "EMReplyReaders.h"
#include "EMSaslChoice.h"
#include "EMSmtpSession.h"
#include "ZSASL.h"
#include "ZSMTPClient.h"

namespace {

struct Credentials {
    ZString user;
    ZString secret;
    ~Credentials() { secret.SecureClear(); }
};

// prefix (may be null) and the base64 text as one line, the text masked;
// the text is wiped. True when the reply's code is wanted.
bool Send(EMSmtpSession& s, const char* prefix, ZString& text, uint16_t wanted) {
    if (text.IsEmpty() && prefix) return false;
    ZBytes line = ZSMTPClient::BuildLine(prefix, text.CStr());
    bool ok = s.Round(line, text.IsEmpty() ? nullptr : text.CStr(), kEMSmtpReplyTimeoutMs);
    text.SecureClear();
    return ok && s.Code() == wanted;
}

bool Command(EMSmtpSession& s, const char* command, uint16_t wanted) {
    ZBytes line = ZSMTPClient::BuildLine(nullptr, command);
    return s.Round(line, nullptr, kEMSmtpReplyTimeoutMs) && s.Code() == wanted;
}

bool Plain(EMSmtpSession& s, const Credentials& c) {
    ZString response = ZSASL::PlainResponse(c.user.CStr(), c.secret.CStr(), nullptr);
    return Send(s, "AUTH PLAIN ", response, 235);
}

bool Login(EMSmtpSession& s, const Credentials& c) {
    if (!Command(s, "AUTH LOGIN", 334)) return false;
    ZBytes user = ZSMTPClient::BuildLoginUser(c.user.CStr());
    if (!s.Round(user, nullptr, kEMSmtpReplyTimeoutMs) || s.Code() != 334) return false;
    ZString password = ZSASL::LoginResponse(c.secret.CStr());
    return Send(s, nullptr, password, 235);
}

bool CramMd5(EMSmtpSession& s, const Credentials& c) {
    if (!Command(s, "AUTH CRAM-MD5", 334)) return false;
    ZString response = ZSASL::CramMd5Response(c.user.CStr(), c.secret.CStr(), s.Status().CStr());
    if (response.IsEmpty()) return Command(s, "*", 235);
    return Send(s, nullptr, response, 235);
}

bool ScramSha256(EMSmtpSession& s, const Credentials& c) {
    ZSASL context;
    ZString first =
        ZSASL::ScramClientFirst(context, c.user.CStr(), EMProtocol::ScramNonce().CStr());
    if (!Send(s, "AUTH SCRAM-SHA-256 ", first, 334)) return false;
    ZString final = ZSASL::ScramClientFinal(context, s.Status().CStr(), c.secret.CStr());
    if (final.IsEmpty()) return Command(s, "*", 235);
    if (!Send(s, nullptr, final, 334)) return false;
    // The server proves it knows the password too, before we go on.
    if (!ZSASL::ScramVerifyServerFinal(context, s.Status().CStr())) {
        Command(s, "*", 235);
        return false;
    }
    return Command(s, "", 235);
}

bool Xoauth2(EMSmtpSession& s, const Credentials& c) {
    ZString response = ZSASL::Xoauth2Response(c.user.CStr(), c.secret.CStr());
    if (!Send(s, "AUTH XOAUTH2 ", response, 235)) {
        // A 334 carries the server's error details; an empty line ends it.
        if (s.Code() == 334) Command(s, "", 235);
        return false;
    }
    return true;
}

bool Mechanism(EMSmtpSession& s, int32_t saslMech, const Credentials& c) {
    if (saslMech == kEMSaslCramMd5) return CramMd5(s, c);
    if (saslMech == kEMSaslScramSha256) return ScramSha256(s, c);
    return Xoauth2(s, c);
}

bool MissingMechanism(EMSmtpSession& s, const char* mechanism, const ZString& offered) {
    s.Channel().Close();
    ZString::Format(s.Context().frame.error, kEMTextSaslMissing, mechanism,
                    offered.IsEmpty() ? "-" : offered.CStr());
    return false;
}

} // namespace

bool EMSmtpAuthenticate(EMSmtpSession& s) {
    const EMAccount& account = *s.Context().frame.account;
    Credentials c;
    c.user = EMProtocol::LoginName(account);
    c.secret = EMProtocol::NormalizeAppPassword(account);
    const char* mechanism = EMProtocol::SaslMechanismName(account.saslMech);
    bool ok = false;
    if (mechanism) {
        // The EHLO reply is the last one read.
        ZString offered = EMProtocol::SmtpAuthMechanisms(s.Lines(), s.LineCount());
        bool listed = EMProtocol::ListHasWord(offered, mechanism);
        bool tls = s.Channel().IsTls();
        // Never a silent downgrade to a password in the clear.
        if (!listed && !tls) return MissingMechanism(s, mechanism, offered);
        if (listed) ok = Mechanism(s, account.saslMech, c);
        if (!ok && tls) ok = (!listed && Plain(s, c)) || Login(s, c);
    } else {
        ok = (account.saslMech != kEMSaslLogin && Plain(s, c)) || Login(s, c);
    }
    if (!ok) return s.Fail(kEMTextSmtpAuthFailed, kEMTextSmtpAuthFailedTail);
    return true;
}
