// SCRAM-SHA-256 (RFC 5802 with RFC 7677), without channel binding ("n,,").
#include "ZSASL.h"

#include "ZBytes.h"
#include "ZConstTime.h"
#include "ZHmac.h"
#include "ZPbkdf2.h"
#include "ZSASLSecret.h"
#include "ZSecureZero.h"
#include "ZSha256.h"

namespace {

// printable = %x21-2B / %x2D-7E: anything else would break the attribute list.
bool IsPrintableNonce(const char* nonce) {
    if (!*nonce) return false;
    for (const char* p = nonce; *p; p++) {
        // The cast matters where char is signed: a byte of 0x80 or more would be negative there,
        // while as unsigned it is plainly above 0x7E.
        uint8_t c = uint8_t(*p);
        if (c < 0x21 || c > 0x7E || c == ',') return false;
    }
    return true;
}

// Decimal digits only, within the accepted range; 0 otherwise.
int32_t ParseIterations(const ZString& text) {
    int64_t value = 0;
    for (int32_t i = 0; i < text.Length(); i++) {
        char c = text.CharAt(i);
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        // Stopping at the upper limit keeps value small for a digit run of any length. An empty
        // text runs no loop and ends as 0, which the lower limit refuses.
        if (value > ZSASL::kScramMaxIterations) return 0;
    }
    return value >= ZSASL::kScramMinIterations ? int32_t(value) : 0;
}

bool DecodeBase64(const ZString& text, ZBytes* out) {
    return text.Length() > 0 &&
           ZBytes::FromBase64(text.CStr(), uint64_t(text.Length()), false, out) && out->Size() > 0;
}

// The keys of one exchange; all zeroed when it goes out of scope.
struct ScramKeys {
    uint8_t salted[32];
    uint8_t clientKey[32];
    uint8_t storedKey[32];
    uint8_t signature[32];
    uint8_t serverKey[32];
    // As a destructor, this also covers the early return when the key derivation fails.
    ~ScramKeys() { ZSecureZero(this, sizeof *this); }
};

} // namespace

ZSASL::ZSASL() {
    Reset();
}

ZSASL::~ZSASL() {
    Reset();
    m_clientFirstBare.SecureClear();
}

// m_clientFirstBare is left alone on purpose: ScramClientFinal calls this first and then needs the
// text that ScramClientFirst stored.
void ZSASL::Reset() {
    ZSecureZero(m_serverSignature, sizeof m_serverSignature);
    m_ready = 0;
}

ZString ZSASL::ScramClientFirst(ZSASL& context, const char* user, const char* nonce) {
    // Dropping the old signature at once means that a failed call can't leave a result of an
    // earlier exchange for ScramVerifyServerFinal to accept.
    context.Reset();
    if (!user || !nonce || !IsPrintableNonce(nonce)) return ZString();
    ZSASLSecret bare;
    bare.Add("n=");
    for (const char* p = user; *p; p++) {
        // A raw comma would end the name attribute early, and "=" introduces the escapes, so both
        // are replaced: "a=b,c" is sent as "a=3Db=2Cc".
        if (*p == '=')
            bare.Add("=3D");
        else if (*p == ',')
            bare.Add("=2C");
        else
            bare.AddData(p, 1);
    }
    bare.Add(",r=");
    bare.Add(nonce);
    if (bare.Failed()) return ZString();
    ZSASLSecret first;
    // The "n,," prefix is sent but not stored, because the signed text built in ScramClientFinal
    // begins with the bare message.
    first.Add("n,,");
    first.AddData(bare.Data(), bare.Length());
    ZString result = first.ToBase64();
    if (result.IsEmpty()) return result;
    context.m_clientFirstBare.SecureClear();
    context.m_clientFirstBare = ZString::FromData(bare.Data(), bare.Length());
    return result;
}

ZString ZSASL::ScramClientFinal(ZSASL& context, const char* serverFirst, const char* password) {
    context.Reset();
    if (!serverFirst || !password || context.m_clientFirstBare.IsEmpty()) return ZString();
    ZBytes decoded;
    if (!ZBytes::FromBase64(serverFirst, uint64_t(ZString::StrLen(serverFirst)), false, &decoded))
        return ZString();
    // The decoded text is kept byte for byte, since it goes into the signed message as received;
    // rebuilding it from its attributes could change the signature.
    ZString first =
        ZString::FromData(reinterpret_cast<const char*>(decoded.Data()), decoded.Size());
    ZString nonce = ScramAttribute(first, 'r');
    ZString saltText = ScramAttribute(first, 's');
    ZString countText = ScramAttribute(first, 'i');
    ZString clientNonce = ScramAttribute(context.m_clientFirstBare, 'r');
    // With the client nonce "abc", a server nonce "abcX1" passes and "abc" or "abX12" does not.
    // The length test comes first, so the comparison stays inside the server's text.
    if (nonce.IsEmpty() || clientNonce.IsEmpty()) return ZString();
    // The server must add its own part: an echo of our nonce alone is refused.
    if (nonce.Length() <= clientNonce.Length() ||
        !ZConstTimeEqual(nonce.CStr(), clientNonce.CStr(), clientNonce.Length()))
        return ZString();
    ZBytes salt;
    // A missing count arrives as an empty text and becomes 0, so absent, malformed and
    // out-of-range values are refused by the same test.
    int32_t iterations = ParseIterations(countText);
    if (!DecodeBase64(saltText, &salt) || iterations == 0) return ZString();

    ScramKeys k;
    // This is the slow step, as its cost grows with the iteration count; the checks above come
    // first, so a malformed message never starts it.
    if (!ZPbkdf2::Sha256(password, ZString::StrLen(password), salt.Data(), salt.Size(), iterations,
                         k.salted, 32))
        return ZString();
    ZHmac::Sha256(k.salted, 32, "Client Key", 10, k.clientKey);
    ZSha256::Hash(k.clientKey, 32, k.storedKey);

    ZSASLSecret withoutProof;
    // "biws" is the base64 of "n,,", the prefix sent in the first message. If one changes, the
    // other must change with it.
    withoutProof.Add("c=biws,r=");
    withoutProof.AddData(nonce.CStr(), nonce.Length());
    // Both sides sign the same three texts joined by commas: client-first without its prefix,
    // server-first, and client-final without its proof. The last is reused to start the outgoing
    // message, so the signed and sent bytes can't differ.
    ZSASLSecret authMessage;
    authMessage.AddData(context.m_clientFirstBare.CStr(), context.m_clientFirstBare.Length());
    authMessage.Add(",");
    authMessage.AddData(first.CStr(), first.Length());
    authMessage.Add(",");
    authMessage.AddData(withoutProof.Data(), withoutProof.Length());
    if (withoutProof.Failed() || authMessage.Failed()) return ZString();

    ZHmac::Sha256(k.storedKey, 32, authMessage.Data(), authMessage.Length(), k.signature);
    // XOR hides the client key under the signature. A server that has the stored key computes the
    // same signature, removes it by a second XOR and hashes the result to compare it with the
    // stored key.
    for (int i = 0; i < 32; i++)
        k.signature[i] ^= k.clientKey[i]; // the proof
    // The server's signature covers the same message under a key of its own, so it is computed now
    // and kept for the check of the server's final message.
    ZHmac::Sha256(k.salted, 32, "Server Key", 10, k.serverKey);
    ZHmac::Sha256(k.serverKey, 32, authMessage.Data(), authMessage.Length(),
                  context.m_serverSignature);

    ZString proof = ZSASLBase64(k.signature, 32);
    ZSASLSecret message;
    message.AddData(withoutProof.Data(), withoutProof.Length());
    message.Add(",p=");
    message.AddData(proof.CStr(), proof.Length());
    proof.SecureClear();
    ZString result = message.ToBase64();
    // The signature counts as valid only when there is a message to send; after a failure the
    // final check returns false.
    context.m_ready = result.IsEmpty() ? 0 : 1;
    decoded.SecureRelease();
    return result;
}

bool ZSASL::ScramVerifyServerFinal(ZSASL& context, const char* serverFinal) {
    if (!context.m_ready || !serverFinal) return false;
    ZBytes decoded;
    if (!ZBytes::FromBase64(serverFinal, uint64_t(ZString::StrLen(serverFinal)), false, &decoded))
        return false;
    ZString text = ZString::FromData(reinterpret_cast<const char*>(decoded.Data()), decoded.Size());
    ZBytes signature;
    // An "e=" reply has no v attribute, so the lookup gives an empty text and DecodeBase64 refuses
    // it. The size must be checked before 32 bytes are compared.
    if (!DecodeBase64(ScramAttribute(text, 'v'), &signature) || signature.Size() != 32)
        return false;
    return ZConstTimeEqual(signature.Data(), context.m_serverSignature, 32);
}
