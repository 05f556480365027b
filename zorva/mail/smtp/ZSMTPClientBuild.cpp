// Line builders of the SMTP client.
#include "ZSMTPClient.h"

#include <cstdio>
#include <cstring>

#include "ZMailLines.h"
#include "ZSASL.h"

namespace {

constexpr int64_t kNoLimit = int64_t(ZBytesMaxSize);

// A text as a line piece; longer than the builders take: length -1, which
// the join refuses.
ZStringView Piece(const char* text) {
    // A null text counts as an empty piece, which lets BuildMailFrom write <> for a null address.
    ZStringView view = ZMailView(text);
    if (view.length > ZSMTPClient::kMaxText) view.length = -1;
    return view;
}

// Null passes this test, so BuildRcptTo has to refuse it on its own.
bool HasAngleOrBreak(const char* text) {
    return text && strpbrk(text, "\r\n<>") != nullptr;
}

// prefix, the credential text and CR LF; the text is wiped afterwards. An
// empty text refuses unless allowEmpty.
ZBytes CredentialLine(const char* prefix, ZString& text, bool allowEmpty) {
    ZBytes line;
    if (allowEmpty || !text.IsEmpty()) {
        // The piece points into text instead of copying it, so the wipe has to wait until the join
        // is done; it runs for a refused text too.
        ZStringView pieces[] = {ZMailView(prefix), {text.CStr(), text.Length()}};
        line = ZMailJoinLine(pieces, 2, kNoLimit);
    }
    text.SecureClear();
    return line;
}

// One base64 step of AUTH LOGIN; empty text gives a bare CR LF.
ZBytes LoginStep(const char* text) {
    // Piece serves only as the length check here. Base64 turns 3 bytes into 4, so the longest
    // accepted text, 1073741823 bytes, becomes 1431655764, which still fits an int32_t.
    if (!text || Piece(text).length < 0) return ZBytes();
    ZString response = ZSASL::LoginResponse(text);
    return CredentialLine("", response, true);
}

} // namespace

ZBytes ZSMTPClient::BuildCommand(const char* verb, const char* argument) {
    if (!verb || !*verb) return ZBytes();
    // Without an argument the verb goes out without a trailing space, as DATA and QUIT need.
    if (!argument || !*argument) {
        ZStringView pieces[] = {Piece(verb)};
        return ZMailJoinLine(pieces, 1, kNoLimit);
    }
    ZStringView pieces[] = {Piece(verb), {" ", 1}, Piece(argument)};
    return ZMailJoinLine(pieces, 3, kNoLimit);
}

ZBytes ZSMTPClient::BuildEhlo(const char* hostName) {
    return BuildCommand("EHLO", hostName);
}

ZBytes ZSMTPClient::BuildAuthPlain(const char* authzid, const char* user, const char* password) {
    // authzid moves to the last place in this call. An empty response ends as empty bytes, not as
    // a bare AUTH PLAIN.
    ZString response = ZSASL::PlainResponse(user, password, authzid);
    return CredentialLine("AUTH PLAIN ", response, false);
}

ZBytes ZSMTPClient::BuildAuthLogin() {
    return BuildCommand("AUTH", "LOGIN");
}

ZBytes ZSMTPClient::BuildLoginUser(const char* text) {
    return LoginStep(text);
}

ZBytes ZSMTPClient::BuildLoginPassword(const char* text) {
    return LoginStep(text);
}

ZBytes ZSMTPClient::BuildCramMd5Response(const char* user, const char* password,
                                         const char* challenge) {
    ZString response = ZSASL::CramMd5Response(user, password, challenge);
    return CredentialLine("", response, false);
}

ZBytes ZSMTPClient::BuildMailFrom(const char* address) {
    if (HasAngleOrBreak(address)) return ZBytes();
    ZStringView pieces[] = {{"MAIL FROM:<", 11}, Piece(address), {">", 1}};
    return ZMailJoinLine(pieces, 3, kNoLimit);
}

ZBytes ZSMTPClient::BuildMailFrom(const char* address, uint64_t size, bool smtpUtf8) {
    // With neither parameter wanted, the one-argument overload writes the plain form.
    if (size == 0 && !smtpUtf8) return BuildMailFrom(address);
    if (HasAngleOrBreak(address)) return ZBytes();
    // The longest tail is 36 characters: the > takes 1, SIZE= with its space 6, a 64-bit number up
    // to 20 and SMTPUTF8 with its space 9. It therefore fits with its NUL, and the summed snprintf
    // results are the true length.
    char tail[48];
    int32_t length = snprintf(tail, sizeof tail, ">");
    if (size != 0)
        length += snprintf(tail + length, sizeof tail - size_t(length), " SIZE=%llu",
                           (unsigned long long)size);
    if (smtpUtf8) length += snprintf(tail + length, sizeof tail - size_t(length), " SMTPUTF8");
    ZStringView pieces[] = {{"MAIL FROM:<", 11}, Piece(address), {tail, length}};
    return ZMailJoinLine(pieces, 3, kNoLimit);
}

ZBytes ZSMTPClient::BuildRcptTo(const char* address) {
    if (!address || HasAngleOrBreak(address)) return ZBytes();
    ZStringView pieces[] = {{"RCPT TO:<", 9}, Piece(address), {">", 1}};
    return ZMailJoinLine(pieces, 3, kNoLimit);
}

ZBytes ZSMTPClient::BuildData() {
    return BuildCommand("DATA", nullptr);
}

ZBytes ZSMTPClient::BuildQuit() {
    return BuildCommand("QUIT", nullptr);
}

ZBytes ZSMTPClient::BuildLine(const char* prefix, const char* text) {
    ZStringView pieces[] = {Piece(prefix), Piece(text)};
    return ZMailJoinLine(pieces, 2, kNoLimit);
}
