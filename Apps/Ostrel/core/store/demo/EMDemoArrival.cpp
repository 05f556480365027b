// The one message a demo account's in-process server makes up per sync,
// told apart from what the user puts into a demo account.
#include "EMStore.h"
#include "EMStoreDemo.h"

#include <cstring>

namespace {

constexpr char kSender[] = "postmaster@";
constexpr char kIdStart[] = "<sync.";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

namespace EMStore {

void DemoArrivalMessageId(ZString& out, int64_t nowUnix, const char* host) {
    ZString::Format(out, "%s%lld@%s>", kIdStart, (long long)nowUnix, host);
}

bool IsDemoArrival(const EMMessage& m) {
    const char* from = m.fromAddr.CStr();
    const char* id = m.messageId.CStr();
    if (strncmp(from, kSender, strlen(kSender)) != 0 ||
        strncmp(id, kIdStart, strlen(kIdStart)) != 0)
        return false;
    const char* host = from + strlen(kSender);
    const char* p = id + strlen(kIdStart);
    if (!*host || !IsDigit(*p)) return false;
    while (IsDigit(*p))
        p++;
    size_t n = strlen(host);
    return *p == '@' && strncmp(p + 1, host, n) == 0 && strcmp(p + 1 + n, ">") == 0;
}

} // namespace EMStore
