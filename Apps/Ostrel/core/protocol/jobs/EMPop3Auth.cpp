// POP3 authentication of the sync job: USER/PASS, or AUTH with the
// account's SASL mechanism when CAPA lists it (RFC 5034). Every credential
// line is masked in the transcript and wiped after use.
#include "EMAccount.h"
#include "EMImapText.h"
#include "EMJobTexts.h"
#include "EMPop3Session.h"
#include "EMReplyReaders.h"
#include "EMSaslChoice.h"
#include "ZSASL.h"

namespace {

using Result = ZPOP3Client::Result;

struct Credentials {
    ZString user;
    ZString secret;
    // Wipes the secret on whichever path EMPop3Authenticate leaves by, so no return there has to
    // do it.
    ~Credentials() { secret.SecureClear(); }
};

bool LoggedIn(const EMPop3Session& s, int32_t result) {
    // A good reply alone is not enough: the engine must have reached the transaction state too, or
    // the login counts as failed.
    return result == ZPOP3Client::kOk && s.engine.State() == ZPOP3Client::kTransaction;
}

// "POP3 USER 被拒绝: %s" or "POP3 密码/授权码认证失败: %s" with the status.
bool Refused(EMPop3Session& s, bool user) {
    ZString text;
    const char* status = s.engine.StatusText().CStr();
    if (user)
        ZString::Format(text, kEMTextPop3UserRefused, status);
    else
        ZString::Format(text, kEMTextPop3AuthFailed, status);
    return s.Fail(text.CStr());
}

// A continuation line, masked unless empty; the text is wiped.
int32_t Continue(EMPop3Session& s, ZString& text) {
    ZBytes line = s.engine.ContinuationLine(text.CStr());
    // The text doubles as the mask for the transcript, so it can be wiped only after the round.
    int32_t result = s.Round(line, text.IsEmpty() ? nullptr : text.CStr(), kEMPop3ReplyTimeoutMs);
    text.SecureClear();
    return result;
}

// Cancels a SASL exchange with "*" (RFC 5034) and reads the server's answer, so that a USER sent
// next on this connection does not take that answer for its own.
int32_t Abort(EMPop3Session& s) {
    ZString star = ZString::FromCString("*");
    ZBytes line = s.engine.ContinuationLine(star.CStr());
    return s.Round(line, nullptr, kEMPop3ReplyTimeoutMs);
}

bool UserPass(EMPop3Session& s, const Credentials& c) {
    ZBytes user = s.engine.User(c.user.CStr());
    // The user name is logged unmasked, and its refusal gets its own text, since the password has
    // not been sent yet.
    if (s.Round(user, nullptr, kEMPop3ReplyTimeoutMs) != ZPOP3Client::kOk) return Refused(s, true);
    ZBytes pass = s.engine.Pass(c.secret.CStr());
    if (!LoggedIn(s, s.Round(pass, c.secret.CStr(), kEMPop3ReplyTimeoutMs)))
        return Refused(s, false);
    return true;
}

bool CramMd5(EMPop3Session& s, const Credentials& c) {
    // No initial response here: in CRAM-MD5 the server speaks first, and its challenge arrives as
    // the status text of the continuation.
    ZBytes auth = s.engine.Auth("CRAM-MD5", nullptr);
    if (s.Round(auth, nullptr, kEMPop3ReplyTimeoutMs) != ZPOP3Client::kContinuation) return false;
    ZString response =
        ZSASL::CramMd5Response(c.user.CStr(), c.secret.CStr(), s.engine.StatusText().CStr());
    if (response.IsEmpty()) {
        Abort(s);
        return false;
    }
    return LoggedIn(s, Continue(s, response));
}

// The context carries the exchange from step to step: client first with AUTH, client final
// computed from the server's challenge, the server's proof checked, then an empty line that draws
// the closing +OK.
bool ScramSha256(EMPop3Session& s, const Credentials& c) {
    ZSASL context;
    ZString first =
        ZSASL::ScramClientFirst(context, c.user.CStr(), EMProtocol::ScramNonce().CStr());
    // Nothing has been sent yet, so there is no exchange to abort.
    if (first.IsEmpty()) return false;
    ZBytes auth = s.engine.Auth("SCRAM-SHA-256", first.CStr());
    if (s.Round(auth, first.CStr(), kEMPop3ReplyTimeoutMs) != ZPOP3Client::kContinuation)
        return false;
    ZString final = ZSASL::ScramClientFinal(context, s.engine.StatusText().CStr(), c.secret.CStr());
    if (final.IsEmpty()) {
        Abort(s);
        return false;
    }
    // Even a +OK counts as failure here, because it would skip the check of the server's proof.
    if (Continue(s, final) != ZPOP3Client::kContinuation) return false;
    // The server proves it knows the password too, before we go on.
    if (!ZSASL::ScramVerifyServerFinal(context, s.engine.StatusText().CStr())) {
        Abort(s);
        return false;
    }
    ZString empty;
    return LoggedIn(s, Continue(s, empty));
}

bool Xoauth2(EMPop3Session& s, const Credentials& c) {
    ZString response = ZSASL::Xoauth2Response(c.user.CStr(), c.secret.CStr());
    if (response.IsEmpty()) return false;
    ZBytes auth = s.engine.Auth("XOAUTH2", response.CStr());
    int32_t result = s.Round(auth, response.CStr(), kEMPop3ReplyTimeoutMs);
    // Cleared after the round, which needs it as the mask; the emptied string then serves as the
    // empty line below.
    response.SecureClear();
    // A "+" carries the server's error details; an empty line ends it.
    if (result == ZPOP3Client::kContinuation) result = Continue(s, response);
    return LoggedIn(s, result);
}

// XOAUTH2 is the fallthrough, so a further mechanism named by SaslMechanismName needs a branch
// here or it would be sent as XOAUTH2.
bool Mechanism(EMPop3Session& s, int32_t saslMech, const Credentials& c) {
    if (saslMech == kEMSaslCramMd5) return CramMd5(s, c);
    if (saslMech == kEMSaslScramSha256) return ScramSha256(s, c);
    return Xoauth2(s, c);
}

// Empty when CAPA is refused or fails, which the caller treats as a mechanism that is not listed.
ZString OfferedMechanisms(EMPop3Session& s) {
    ZBytes capa = s.engine.Capa();
    if (s.Round(capa, nullptr, kEMPop3ReplyTimeoutMs) != ZPOP3Client::kMultiLine) return ZString();
    return EMProtocol::Pop3SaslMechanisms(s.engine.Body());
}

} // namespace

bool EMPop3Authenticate(EMPop3Session& s) {
    const EMAccount& account = *s.context.frame.account;
    Credentials c;
    c.user = EMProtocol::LoginName(account);
    c.secret = EMProtocol::NormalizeAppPassword(account);
    const char* mechanism = EMProtocol::SaslMechanismName(account.saslMech);
    // An account without a named mechanism goes straight to USER/PASS and skips the CAPA round.
    if (!mechanism) return UserPass(s, c);
    ZString offered = OfferedMechanisms(s);
    bool listed = EMProtocol::ListHasWord(offered, mechanism);
    bool tls = s.channel.IsTls();
    if (!listed && !tls) {
        // Never a silent downgrade to a password in the clear.
        ZString text;
        ZString::Format(text, kEMTextSaslMissing, mechanism,
                        offered.IsEmpty() ? "-" : offered.CStr());
        return s.Fail(text.CStr());
    }
    // A listed mechanism that fails ends the login on a plain connection, but over TLS USER/PASS
    // is tried next on the same connection. Over TLS an unlisted mechanism also leads to
    // USER/PASS.
    if (listed && Mechanism(s, account.saslMech, c)) return true;
    if (listed && !tls) return Refused(s, false);
    return UserPass(s, c);
}
