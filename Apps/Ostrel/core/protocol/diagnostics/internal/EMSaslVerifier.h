// The server side of the SASL self-check: each function decodes what a
// client mechanism produced and checks it the way a server would, against
// the credentials it expects. Intermediates are wiped before returning.
#pragma once

#include <cstdint>

#include "ZString.h"

namespace EMSaslVerifier {

// base64 of NUL user NUL password (no authorisation identity).
bool CheckPlain(const ZString& response, const char* user, const char* password);
// One base64 LOGIN step carrying text.
bool CheckLogin(const ZString& response, const char* text);
// base64 of user, a space and the lower-case hex HMAC-MD5 of challenge.
bool CheckCramMd5(const ZString& response, const char* user, const char* password,
                  const char* challenge);
// base64 of "user=" user ^A "auth=Bearer " token ^A ^A.
bool CheckXoauth2(const ZString& response, const char* user, const char* token);

// The server's half of one SCRAM-SHA-256 exchange with a fixed salt and
// 4096 iterations.
class Scram {
public:
    Scram(const char* password, const uint8_t* salt, int32_t saltLength);
    ~Scram();
    Scram(const Scram&) = delete;
    Scram& operator=(const Scram&) = delete;

    // Takes the base64 client-first message and answers with the
    // server-first message "r=nonce,s=salt,i=4096" (not base64); empty when
    // the message is malformed. serverPart extends the client's nonce.
    ZString First(const ZString& clientFirst, const char* serverPart);
    // Takes the base64 client-final message: true when it answers the
    // server-first and its proof matches the password. Then *serverFinal is
    // the base64 of "v=" and the server signature.
    bool Final(const ZString& clientFinal, ZString* serverFinal);

private:
    bool DeriveKeys();

    const char* m_password;
    const uint8_t* m_salt;
    int32_t m_saltLength;
    ZString m_authPrefix; // client-first-bare "," server-first ","
    ZString m_nonce;      // the combined nonce
    uint8_t m_storedKey[32];
    uint8_t m_serverKey[32];
};

} // namespace EMSaslVerifier
