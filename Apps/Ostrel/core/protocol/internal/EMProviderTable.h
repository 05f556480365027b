// The built-in mail-provider presets and the further domains that map to
// them. Every row receives over IMAP4rev1 on port 993 with SSL/TLS.
#pragma once

#include <cstdint>

struct EMProviderRow {
    const char* id;
    const char* name;
    const char* domainSuffix;
    const char* recvHost;
    const char* smtpHost;
    uint16_t smtpPort;
    int32_t smtpSecurity; // 0 SSL/TLS, 1 STARTTLS
    int32_t saslMech;     // 0 PLAIN, 3 SCRAM-SHA-256
    const char* notes;
};

struct EMProviderAlias {
    const char* domain;
    const char* id; // of a preset
};

// 48 slots; the rows fill the first kEMProviderCount, the rest stay empty.
constexpr int32_t kEMProviderSlots = 48;
constexpr int32_t kEMProviderCount = 33;
constexpr int32_t kEMProviderAliasCount = 47;

extern const EMProviderRow kEMProviderRows[kEMProviderSlots];
extern const EMProviderAlias kEMProviderAliases[kEMProviderAliasCount];

// The preset row with this id; null when there is none.
const EMProviderRow* EMProviderRowById(const char* id);
