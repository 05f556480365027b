/*
 * Fills an EMAccount from the JSON the page sends and compares two accounts before stored secrets
 * are reused. Saving and testing share one reader for the connection keys, so both see the same
 * defaults; each then adds its own part. The comparison falls back from an empty user name to the
 * address, just as the test reader does.
 */
#include "EMAccountArgs.h"

#include "EMAccount.h"
#include "ZJson.h"

namespace {

void Str(ZString& out, const char* json, const char* key) {
    ZJsonGetString(out, json, key);
}

int32_t Int(const char* json, const char* key, int64_t fallback) {
    return int32_t(ZJsonGetInt(json, key, fallback));
}

// Keeps the low 16 bits: 993 stays 993, while 65536 becomes 0 and -1 becomes 65535.
uint16_t Port(const char* json, const char* key, int64_t fallback) {
    return uint16_t(uint64_t(ZJsonGetInt(json, key, fallback)) & 0xFFFF);
}

// The keys both commands read.
void ReadShared(const char* json, EMAccount* a) {
    Str(a->id, json, "id");
    Str(a->email, json, "email");
    a->recvProto = Int(json, "recvProto", 0);
    Str(a->recvHost, json, "recvHost");
    // recvProto must be read before this line, because it picks the default port: 995 for POP3,
    // otherwise 993.
    a->recvPort = Port(json, "recvPort", a->recvProto == kEMRecvPop3 ? 995 : 993);
    a->recvSecurity = Int(json, "recvSecurity", 0);
    Str(a->smtpHost, json, "smtpHost");
    a->smtpPort = Port(json, "smtpPort", 465);
    a->smtpSecurity = Int(json, "smtpSecurity", 0);
    a->saslMech = Int(json, "saslMech", 0);
    Str(a->username, json, "username");
    Str(a->passwordOrToken, json, "passwordOrToken");
    a->proxyType = Int(json, "proxyType", 0);
    Str(a->proxyHost, json, "proxyHost");
    a->proxyPort = Port(json, "proxyPort", 0);
    Str(a->proxyUser, json, "proxyUser");
    Str(a->proxyPassword, json, "proxyPassword");
    a->allowInsecureTls = ZJsonGetBool(json, "allowInsecureTls", false);
}

// Returns a reference into the account, so the result must not outlive it.
const ZString& UserOf(const EMAccount& a) {
    return a.username.IsEmpty() ? a.email : a.username;
}

} // namespace

void EMBridge::ReadAccountArgs(const char* json, EMAccount* a) {
    ReadShared(json, a);
    Str(a->displayName, json, "displayName");
    Str(a->providerId, json, "providerId");
    Str(a->avatarColor, json, "avatarColor");
    // An absent key counts as true, so leaving it out does not turn the copy on the server off.
    a->keepCopyOnServer = ZJsonGetBool(json, "keepCopyOnServer", true);
    Str(a->defaultSigId, json, "defaultSigId");
    Str(a->replySigId, json, "replySigId");
    Str(a->signatureText, json, "signatureText");
}

void EMBridge::ReadTestAccountArgs(const char* json, EMAccount* a) {
    ReadShared(json, a);
    if (a->username.IsEmpty()) a->username = a->email;
}

// Users are compared by the name they log on with: an empty user name matches a stored one that
// spells out the same address.
bool EMBridge::SameServersAndUser(const EMAccount& t, const EMAccount& s) {
    return t.recvHost.Equals(s.recvHost) && t.recvPort == s.recvPort &&
           t.recvSecurity == s.recvSecurity && t.smtpHost.Equals(s.smtpHost) &&
           t.smtpPort == s.smtpPort && t.smtpSecurity == s.smtpSecurity &&
           UserOf(t).Equals(UserOf(s)) && t.allowInsecureTls == s.allowInsecureTls &&
           t.proxyType == s.proxyType && t.proxyHost.Equals(s.proxyHost) &&
           t.proxyPort == s.proxyPort && t.proxyUser.Equals(s.proxyUser);
}
