/*
 * Holds an optional login and checks attempts against it: until Set runs, every attempt passes;
 * afterwards both texts must match in full.
 */
#include "ZMailCredentials.h"

#include <cstring>

#include "ZConstTime.h"

ZMailCredentials::~ZMailCredentials() {
    m_password.SecureClear();
}

void ZMailCredentials::Set(const char* user, const char* password) {
    m_set = true;
    m_user.AssignCString(user ? user : "");
    m_password.SecureClear();
    m_password.AssignCString(password ? password : "");
}

bool ZMailCredentials::Accepts(const char* user, int32_t userLength, const char* password,
                               int32_t passwordLength) const {
    if (!m_set) return true;
    // The lengths are compared first, so memcmp reads no further than either text reaches.
    if (userLength != m_user.Length() || memcmp(user, m_user.CStr(), size_t(userLength)) != 0)
        return false;
    return passwordLength == m_password.Length() &&
           ZConstTimeEqual(password, m_password.CStr(), m_password.Length());
}
