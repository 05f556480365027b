#include "EMAccount.h"

void EMAccount::WipeSecrets() {
    passwordOrToken.SecureClear();
    passwordOrToken.Reset();
    proxyPassword.SecureClear();
    proxyPassword.Reset();
}

EMAccount& EMAccount::Assign(EMAccount& target, const EMAccount& source) {
    if (&target == &source) return target;
    // A secret shared with the source is only released here, not zeroed:
    // the source still holds it.
    target.WipeSecrets();
    target = source;
    return target;
}
