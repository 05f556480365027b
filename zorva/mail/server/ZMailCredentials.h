// The one login an in-process server accepts, once it was set.
#pragma once

#include <cstdint>

#include "ZString.h"

class ZMailCredentials {
public:
    ZMailCredentials() = default;
    // Wipes the password.
    ~ZMailCredentials();
    ZMailCredentials(const ZMailCredentials&) = delete;
    ZMailCredentials& operator=(const ZMailCredentials&) = delete;

    // Null texts count as empty; the old password is wiped first.
    void Set(const char* user, const char* password);
    // True when nothing was set, or when the user matches byte for byte and
    // the password in constant time.
    bool Accepts(const char* user, int32_t userLength, const char* password,
                 int32_t passwordLength) const;

private:
    bool m_set = false;
    ZString m_user;
    ZString m_password;
};
