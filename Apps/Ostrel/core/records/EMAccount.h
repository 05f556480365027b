// A mail account. The two secrets (passwordOrToken, proxyPassword) live in
// the secret store, never in the settings file; every way a record drops
// them (destroy, or being assigned over) wipes them first.
#pragma once

#include <cstdint>

#include "ZString.h"

// Receive protocols, security modes, SASL mechanisms and proxy kinds.
enum : int32_t { kEMRecvImap = 0, kEMRecvPop3 = 1 };
enum : int32_t { kEMSecurityTls = 0, kEMSecurityStartTls = 1, kEMSecurityPlain = 2 };
enum : int32_t {
    kEMSaslPlain = 0,
    kEMSaslLogin = 1,
    kEMSaslCramMd5 = 2,
    kEMSaslScramSha256 = 3,
    kEMSaslXOAuth2 = 4
};
enum : int32_t { kEMProxyNone = 0, kEMProxySocks5 = 1, kEMProxyHttp = 2, kEMProxySocks4a = 3 };

struct EMAccount {
    ZString id; // "acc-" and a number
    ZString email;
    ZString displayName;
    ZString providerId;  // preset id, "custom" for a manual set-up
    ZString avatarColor; // "#" and six hex digits
    int32_t recvProto = kEMRecvImap;
    ZString recvHost;
    uint16_t recvPort = 993;
    int32_t recvSecurity = kEMSecurityTls;
    ZString smtpHost;
    uint16_t smtpPort = 465;
    int32_t smtpSecurity = kEMSecurityTls;
    int32_t saslMech = kEMSaslPlain;
    ZString username;
    ZString passwordOrToken; // secret
    int32_t proxyType = kEMProxyNone;
    ZString proxyHost;
    uint16_t proxyPort = 0;
    ZString proxyUser;
    ZString proxyPassword;        // secret
    bool keepCopyOnServer = true; // POP3
    ZString defaultSigId;
    ZString replySigId;
    ZString signatureText;
    bool allowInsecureTls = false;
    ZString remoteSentFolder;
    ZString remoteDraftsFolder;
    ZString remoteTrashFolder;
    ZString remoteSpamFolder;
    ZString remoteArchiveFolder;
    int64_t lastSyncSec = 0;
    ZString lastStatus;

    EMAccount() = default;
    EMAccount(const EMAccount& source) = default;
    ~EMAccount() { WipeSecrets(); }

    // Copies every field, both secrets included; the target's former
    // secrets are wiped before they are dropped.
    static EMAccount& Assign(EMAccount& target, const EMAccount& source);
    // Zeroes both secrets (the last holder of a shared block zeroes it) and
    // leaves them empty.
    void WipeSecrets();

private:
    EMAccount& operator=(const EMAccount&) = default;
};
