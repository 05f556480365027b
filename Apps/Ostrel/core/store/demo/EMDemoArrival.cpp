// The one message a demo account's in-process server makes up per sync,
// told apart from what the user puts into a demo account.
#include "EMMimeAddress.h"
#include "EMStore.h"
#include "EMStoreDemo.h"

#include <cstring>

namespace {

constexpr char kSenderName[] = "邮件服务系统";
constexpr char kSender[] = "postmaster@";
constexpr char kIdStart[] = "<sync";
// The numbers the in-process servers give their one message.
constexpr const char* kServerUids[] = {"imap-uid-", "pop3-uidl-"};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool StartsWith(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool BroughtBySync(const ZString& uid) {
    for (const char* prefix : kServerUids)
        if (StartsWith(uid.CStr(), prefix)) return true;
    return false;
}

// What follows "<sync": "." and the time, or nothing in the form the
// page's sync job wrote before. Null for anything else.
const char* AfterTime(const char* p) {
    if (*p != '.') return p;
    if (!IsDigit(p[1])) return nullptr;
    for (p++; IsDigit(*p); p++) {
    }
    return p;
}

} // namespace

namespace EMStore {

void StartDemoArrival(EMMessage& out, const EMAccount& account, const char* host, int64_t nowUnix) {
    out.fromName.AssignCString(kSenderName);
    ZString::Format(out.fromAddr, "%s%s", kSender, host);
    out.toList = EMMime::FormatAddress(account.displayName.CStr(), account.email.CStr());
    out.dateSec = nowUnix;
    ZString::Format(out.messageId, "%s.%lld@%s>", kIdStart, (long long)nowUnix, host);
}

bool IsDemoArrival(const EMMessage& m) {
    const char* from = m.fromAddr.CStr();
    const char* id = m.messageId.CStr();
    if (!BroughtBySync(m.uid) || !StartsWith(from, kSender) || !StartsWith(id, kIdStart))
        return false;
    const char* host = from + strlen(kSender);
    const char* p = AfterTime(id + strlen(kIdStart));
    size_t n = strlen(host);
    return *host && p && *p == '@' && strncmp(p + 1, host, n) == 0 && strcmp(p + 1 + n, ">") == 0;
}

} // namespace EMStore
