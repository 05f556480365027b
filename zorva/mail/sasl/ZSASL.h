// Client messages of the SASL mechanisms the mail protocols offer, as base64
// text ready to follow "AUTHENTICATE PLAIN ", "AUTH LOGIN " and the like.
// PLAIN (RFC 4616), LOGIN, CRAM-MD5 (RFC 2195) and XOAUTH2 are stateless;
// SCRAM-SHA-256 (RFC 5802, RFC 7677) keeps its state in a ZSASL object, one
// per authentication exchange.
//
// Every failure gives an empty text (false for the verification) without a
// reason; callers treat it as a failed authentication before sending
// anything. Credentials, digests, keys and every intermediate text are
// wiped before a function returns.
#pragma once

#include <cstdint>

#include "ZString.h"

class ZSASL {
public:
    ZSASL();
    ~ZSASL();
    ZSASL(const ZSASL&) = delete;
    ZSASL& operator=(const ZSASL&) = delete;

    // base64 of authzid NUL user NUL password; a null authzid is empty.
    // Null user or password, or a part longer than 0xFFFFFFF bytes: empty.
    static ZString PlainResponse(const char* user, const char* password, const char* authzid);
    // base64 of one LOGIN step (the user name, then the password); null or
    // empty text gives empty.
    static ZString LoginResponse(const char* text);
    // base64 of user, a space and the lower-case hex HMAC-MD5 of the decoded
    // challenge keyed with the password. A null argument, or a challenge
    // that is empty or not base64: empty.
    static ZString CramMd5Response(const char* user, const char* password, const char* challenge);
    // base64 of "user=" user 0x01 "auth=Bearer " token 0x01 0x01.
    static ZString Xoauth2Response(const char* user, const char* token);

    // SCRAM-SHA-256, in this order: ScramClientFirst (the initial response),
    // ScramClientFinal with the server's challenge, ScramVerifyServerFinal
    // with its final message. The caller draws the nonce: printable ASCII
    // without a comma; any other nonce, or a null user, gives empty. The user
    // name is sent with "=" and "," escaped and no SASLprep.
    static ZString ScramClientFirst(ZSASL& context, const char* user, const char* nonce);
    // The client-final message with its proof; also computes the server
    // signature the final check expects. Empty when the server-first message
    // is not base64, lacks r, s or i, its nonce does not extend the client
    // nonce by at least one byte, the salt is not base64 or the iteration
    // count is outside 4096..1000000.
    static ZString ScramClientFinal(ZSASL& context, const char* serverFirst, const char* password);
    // True when the server-final message (base64) carries v= with exactly the
    // expected 32-byte signature; an "e=" error or anything else is false.
    static bool ScramVerifyServerFinal(ZSASL& context, const char* serverFinal);
    // The value of the first "x=value" segment of a comma-separated message
    // whose name is letter; empty when there is none.
    static ZString ScramAttribute(const ZString& message, char letter);

    static constexpr int32_t kScramMinIterations = 4096;
    static constexpr int32_t kScramMaxIterations = 1000000;

private:
    void Reset();

    ZString m_clientFirstBare; // "n=" escaped user ",r=" nonce, as sent
    uint8_t m_serverSignature[32];
    uint8_t m_ready; // 1 once m_serverSignature is valid
};
