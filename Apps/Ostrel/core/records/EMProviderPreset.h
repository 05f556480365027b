// One built-in mail-provider preset; the codes are those of EMAccount.
#pragma once

#include <cstdint>

#include "ZString.h"

struct EMProviderPreset {
    ZString id;
    ZString name;
    ZString domainSuffix; // the address domain the preset is for
    int32_t recvProto = 0;
    ZString recvHost;
    uint16_t recvPort = 0;
    int32_t recvSecurity = 0;
    ZString smtpHost;
    uint16_t smtpPort = 0;
    int32_t smtpSecurity = 0;
    int32_t saslMech = 0;
    ZString notes; // set-up advice shown to the user

    static EMProviderPreset& Assign(EMProviderPreset& target, const EMProviderPreset& source);
};
