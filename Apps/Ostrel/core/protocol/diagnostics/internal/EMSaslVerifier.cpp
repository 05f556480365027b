/*
 * Plays the server side of the SASL exchanges: it decodes a client's Base64 message and compares
 * it with the expected bytes. Decoded is a cursor that the simple checks chain over the message,
 * one piece after another. Scram keeps the nonce and message texts between First and Final, which
 * must be called in that order; Final derives the keys, checks the client's proof and signs the
 * reply. Derived keys are wiped after use.
 */
#include "EMSaslVerifier.h"

#include "ZBytes.h"
#include "ZConstTime.h"
#include "ZHmac.h"
#include "ZPbkdf2.h"
#include "ZSASL.h"
#include "ZSecureZero.h"
#include "ZSha256.h"

namespace {

constexpr int32_t kScramIterations = 4096;

// Walks the decoded bytes of a client message, piece by piece; the bytes
// are wiped when it goes out of scope.
class Decoded {
public:
    explicit Decoded(const ZString& base64) {
        // An empty or undecodable message leaves m_ok false, which makes the later Expect calls
        // and AtEnd fail.
        m_ok = !base64.IsEmpty() && ZBytes::FromBase64CStr(base64.CStr(), &m_bytes);
    }
    ~Decoded() { m_bytes.SecureRelease(); }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;

    // The next bytes equal data (compared in constant time).
    Decoded& Expect(const void* data, int32_t length) {
        // Once a piece has failed, the chain stays failed. The subtraction gives the bytes left:
        // with 10 bytes and m_at 8, a length of 3 fails because only 2 remain.
        if (!m_ok || length < 0 || int64_t(m_bytes.Size()) - m_at < length) {
            m_ok = false;
            return *this;
        }
        m_ok = ZConstTimeEqual(m_bytes.Data() + m_at, data, length);
        m_at += length;
        return *this;
    }
    Decoded& Expect(const char* text) { return Expect(text, ZString::StrLen(text)); }
    Decoded& ExpectByte(uint8_t byte) { return Expect(&byte, 1); }
    bool Ok() const { return m_ok; }
    // Needed at the end of a chain, as Expect alone would accept extra bytes after the last piece.
    bool AtEnd() const { return m_ok && m_at == int64_t(m_bytes.Size()); }

    const uint8_t* Data() const { return m_bytes.Data(); }
    int32_t Size() const { return m_ok ? int32_t(m_bytes.Size()) : 0; }

private:
    ZBytes m_bytes;
    int64_t m_at = 0;
    bool m_ok = false;
};

// out needs 2 * count + 1 bytes: 33 for a 16-byte digest.
void ToHex(const uint8_t* bytes, int32_t count, char* out) {
    static const char kDigits[] = "0123456789abcdef";
    for (int32_t i = 0; i < count; i++) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    out[2 * count] = 0;
}

ZString Base64(const void* data, int32_t length) {
    ZBytes bytes = ZBytes::FromData(data, uint32_t(length));
    ZString text = bytes.ToBase64();
    bytes.SecureRelease();
    return text;
}

} // namespace

namespace EMSaslVerifier {

bool CheckPlain(const ZString& response, const char* user, const char* password) {
    Decoded d(response);
    // Zero bytes stand before the user name and between it and the password; the leading one means
    // the authorisation identity is empty.
    return d.ExpectByte(0).Expect(user).ExpectByte(0).Expect(password).AtEnd();
}

bool CheckLogin(const ZString& response, const char* text) {
    Decoded d(response);
    return d.Expect(text).AtEnd();
}

bool CheckCramMd5(const ZString& response, const char* user, const char* password,
                  const char* challenge) {
    uint8_t digest[16];
    char hex[33];
    ZHmac::Md5(password, ZString::StrLen(password), challenge, ZString::StrLen(challenge), digest);
    ToHex(digest, 16, hex);
    Decoded d(response);
    bool ok = d.Expect(user).Expect(" ").Expect(hex, 32).AtEnd();
    ZSecureZero(digest, sizeof digest);
    ZSecureZero(hex, sizeof hex);
    return ok;
}

bool CheckXoauth2(const ZString& response, const char* user, const char* token) {
    Decoded d(response);
    d.Expect("user=").Expect(user).ExpectByte(1).Expect("auth=Bearer ").Expect(token);
    // The message closes with two bytes of value 1: one ends the token field, the other ends the
    // message.
    return d.ExpectByte(1).ExpectByte(1).AtEnd();
}

Scram::Scram(const char* password, const uint8_t* salt, int32_t saltLength)
    : m_password(password), m_salt(salt), m_saltLength(saltLength) {
    ZSecureZero(m_storedKey, sizeof m_storedKey);
    ZSecureZero(m_serverKey, sizeof m_serverKey);
}

Scram::~Scram() {
    ZSecureZero(m_storedKey, sizeof m_storedKey);
    ZSecureZero(m_serverKey, sizeof m_serverKey);
    m_authPrefix.SecureClear();
}

ZString Scram::First(const ZString& clientFirst, const char* serverPart) {
    Decoded d(clientFirst);
    // Only "n,," (no channel binding, no authorisation identity) is spoken.
    if (!d.Expect("n,,").Expect("n=").Ok()) return ZString();
    // The bare message starts after the 3 bytes of "n,,"; the signatures cover this part, not the
    // whole client message.
    ZString bare = ZString::FromData(reinterpret_cast<const char*>(d.Data()) + 3, d.Size() - 3);
    ZString clientNonce = ZSASL::ScramAttribute(bare, 'r');
    if (clientNonce.IsEmpty() || !serverPart || !serverPart[0]) return ZString();
    // The joined nonce is kept because Final accepts no other: client "abc" and server part "xyz"
    // give "abcxyz".
    m_nonce = clientNonce + serverPart;
    ZString salt = Base64(m_salt, m_saltLength);
    ZString serverFirst;
    ZString::Format(serverFirst, "r=%s,s=%s,i=%d", m_nonce.CStr(), salt.CStr(),
                    int(kScramIterations));
    m_authPrefix = bare + "," + serverFirst + ",";
    return serverFirst;
}

bool Scram::DeriveKeys() {
    uint8_t salted[32], clientKey[32];
    bool ok = ZPbkdf2::Sha256(m_password, ZString::StrLen(m_password), m_salt, m_saltLength,
                              kScramIterations, salted, 32);
    ZHmac::Sha256(salted, 32, "Client Key", 10, clientKey);
    // Only the hash of the client key is kept, so the key itself can be wiped here; Final checks a
    // proof against the hash alone.
    ZSha256::Hash(clientKey, 32, m_storedKey);
    ZHmac::Sha256(salted, 32, "Server Key", 10, m_serverKey);
    ZSecureZero(salted, sizeof salted);
    ZSecureZero(clientKey, sizeof clientKey);
    return ok;
}

bool Scram::Final(const ZString& clientFinal, ZString* serverFinal) {
    // An empty nonce means that First has not succeeded yet.
    if (m_nonce.IsEmpty() || !DeriveKeys()) return false;
    ZString withoutProof = ZString::FromCString("c=biws,r=") + m_nonce;
    Decoded d(clientFinal);
    if (!d.Expect(withoutProof.CStr(), withoutProof.Length()).Expect(",p=").Ok()) return false;
    int32_t proofAt = withoutProof.Length() + 3;
    ZString proofText =
        ZString::FromData(reinterpret_cast<const char*>(d.Data()) + proofAt, d.Size() - proofAt);
    ZBytes proof;
    // The size must be exactly 32, as the loop below reads that many proof bytes.
    bool ok = ZBytes::FromBase64CStr(proofText.CStr(), &proof) && proof.Size() == 32;
    ZString authMessage = m_authPrefix + withoutProof;
    uint8_t signature[32], clientKey[32], check[32];
    ZHmac::Sha256(m_storedKey, 32, authMessage.CStr(), authMessage.Length(), signature);
    // A proof is the client key XOR the signature, so XOR with the same signature gives the key
    // back: 0x5A ^ 0x3C = 0x66, and 0x66 ^ 0x3C = 0x5A.
    for (int32_t i = 0; ok && i < 32; i++)
        clientKey[i] = proof.Data()[i] ^ signature[i];
    if (ok) ZSha256::Hash(clientKey, 32, check);
    ok = ok && ZConstTimeEqual(check, m_storedKey, 32);
    if (ok && serverFinal) {
        ZHmac::Sha256(m_serverKey, 32, authMessage.CStr(), authMessage.Length(), signature);
        ZString message = ZString::FromCString("v=") + Base64(signature, 32);
        *serverFinal = Base64(message.CStr(), message.Length());
    }
    ZSecureZero(signature, sizeof signature);
    ZSecureZero(clientKey, sizeof clientKey);
    ZSecureZero(check, sizeof check);
    proof.SecureRelease();
    return ok;
}

} // namespace EMSaslVerifier
