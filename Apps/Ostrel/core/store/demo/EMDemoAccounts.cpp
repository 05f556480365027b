// The three demo accounts, served by the in-process servers.
#include "EMDemoParts.h"
#include "EMDemoValues.h"
#include "EMStore.h"

namespace {

// Rebuilds the demo accounts from a constant table: the record under each row's id is removed if
// present, then a fresh EMAccount is filled and handed to SaveAccount. A row holds what differs
// between the accounts; the TLS settings, SMTP host and port, kept server copies and reply
// signature are the same for all. Signatures are named by id only, so they need not exist yet when
// this runs.
struct DemoAccount {
    const char* id;
    const char* email;
    const char* displayName;
    const char* providerId;
    const char* color;
    int32_t recvProto;
    const char* recvHost;
    uint16_t recvPort;
    int32_t saslMech;
    const char* password;
    const char* defaultSig;
    // Seconds before the base time: 120 makes lastSyncSec base - 120.
    int64_t syncedAgo;
    const char* status;
};

const DemoAccount kAccounts[] = {
    {"acc-work", kEMDemoSender, "林澈 (桌面研发部)", "exmail", "#2563EB", kEMRecvImap,
     kEMDemoImapHost, 993, kEMSaslScramSha256, kEMDemoWorkPassword, "sig-work", 120,
     "IMAP4rev1 993 SSL 已就绪"},
    {"acc-vip", kEMDemoVipOwner.email, "林澈 (VIP)", "qq", "#0EA5E9", kEMRecvImap, kEMDemoImapHost,
     993, kEMSaslPlain, kEMDemoVipPassword, "sig-en", 300, "IMAP4rev1 993 SSL 已就绪"},
    {"acc-pop3", kEMDemoPop3Address, "霁屿发布归档中心", "163", "#8B5CF6", kEMRecvPop3,
     kEMDemoPop3Host, 995, kEMSaslPlain, kEMDemoPop3Password, "sig-compact", 600,
     "POP3 995 SSL (保留服务器副本)"},
};

void Remove(const char* id) {
    int32_t at = EMStoreFindId(EMStoreState().accounts, id);
    if (at >= 0) EMStore::RemoveAccountAt(at); // wipes its secrets
}

} // namespace

void EMDemoAccounts(int64_t base) {
    for (const DemoAccount& d : kAccounts) {
        // Removing first means the saved record holds only what is set below and EMAccount's own
        // defaults, with nothing left of an earlier run.
        Remove(d.id);
        EMAccount a;
        a.id = EMDemoText(d.id);
        a.email = EMDemoText(d.email);
        a.displayName = EMDemoText(d.displayName);
        a.providerId = EMDemoText(d.providerId);
        a.avatarColor = EMDemoText(d.color);
        a.recvProto = d.recvProto;
        a.recvHost = EMDemoText(d.recvHost);
        a.recvPort = d.recvPort;
        a.recvSecurity = kEMSecurityTls;
        a.smtpHost = EMDemoText(kEMDemoSmtpHost);
        a.smtpPort = 465;
        a.smtpSecurity = kEMSecurityTls;
        a.saslMech = d.saslMech;
        // Copied from the member set above, so it has to follow the email line.
        a.username = a.email;
        a.passwordOrToken = EMDemoText(d.password);
        a.keepCopyOnServer = true;
        a.defaultSigId = EMDemoText(d.defaultSig);
        a.replySigId = EMDemoText("sig-compact");
        a.lastSyncSec = base - d.syncedAgo;
        a.lastStatus = EMDemoText(d.status);
        EMStore::SaveAccount(a, nullptr); // a full table skips it
    }
}
