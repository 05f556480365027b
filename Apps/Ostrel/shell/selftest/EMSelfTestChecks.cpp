// The self-test's checks. Each runs against the workspace the store was
// opened on; a failing check does not stop the later ones.
#include <initializer_list>

#include "EMMimeHeader.h"
#include "EMSelfTest.h"
#include "EMStore.h"
#include "EMStoreTables.h"

namespace {

bool StoreStartsEmpty(const ZString& workspace) {
    return EMStore::Init(workspace.CStr()) && EMStore::GetAccountCount() == 0;
}

bool EncodedWordsRoundTrip(const ZString&) {
    static const char kSubject[] = "【季度评审】Ostrel release notes — UTF-8 编码测试";
    for (bool q : {false, true}) {
        ZString word = EMMime::EncodeRfc2047(kSubject, q);
        if (!(EMMime::DecodeRfc2047(word.CStr()) == ZString::FromCString(kSubject))) return false;
    }
    return true;
}

const EMSelfTestCheck kChecks[] = {
    {"EMStore::Init initializes clean workspace with 0 demo data", StoreStartsEmpty},
    {"EMMime::EncodeRfc2047 / DecodeRfc2047 roundtrips UTF-8 Base64 & Quoted-Printable headers",
     EncodedWordsRoundTrip},
};

} // namespace

const EMSelfTestCheck* EMSelfTestChecks(int32_t* count) {
    *count = int32_t(sizeof kChecks / sizeof kChecks[0]);
    return kChecks;
}
