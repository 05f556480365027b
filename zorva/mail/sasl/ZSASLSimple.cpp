// The stateless mechanisms: PLAIN, LOGIN and XOAUTH2.
#include "ZSASL.h"

#include "ZBytes.h"
#include "ZSASLSecret.h"

namespace {

constexpr int32_t kMaxPart = 0xFFFFFFF;

// Null passes because authzid may be absent. Three parts at the limit make 805306365 bytes, so the
// sum with separators still fits in 32 bits.
bool PartFits(const char* text) {
    return !text || ZString::StrLen(text) <= kMaxPart;
}

} // namespace

ZString ZSASL::PlainResponse(const char* user, const char* password, const char* authzid) {
    if (!user || !password) return ZString();
    if (!PartFits(user) || !PartFits(password) || !PartFits(authzid)) return ZString();
    ZSASLSecret message;
    message.Add(authzid);
    // The separators need AddByte, since Add takes its length from the terminator and would add
    // nothing for a NUL. With an empty authzid the message starts with this NUL.
    message.AddByte(0);
    message.Add(user);
    message.AddByte(0);
    message.Add(password);
    return message.ToBase64();
}

ZString ZSASL::LoginResponse(const char* text) {
    if (!text || !*text) return ZString();
    ZSASLSecret message;
    message.Add(text);
    return message.ToBase64();
}

ZString ZSASL::Xoauth2Response(const char* user, const char* token) {
    if (!user || !token) return ZString();
    if (!PartFits(user) || !PartFits(token)) return ZString();
    ZSASLSecret message;
    message.Add("user=");
    message.Add(user);
    message.AddByte(1);
    message.Add("auth=Bearer ");
    message.Add(token);
    message.AddByte(1);
    message.AddByte(1);
    // No append is checked on its own: a failed one is remembered, and ToBase64 then gives an
    // empty text.
    return message.ToBase64();
}
