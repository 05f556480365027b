// The demo workspace's fixed values, shared by the account jobs, the store
// and the bridge: host names (all under kEMMailDomain, so no real server is
// ever one of them), the demo sender, the placeholder host shown when a
// demo account has none, the demo secrets and the client identity the IMAP
// ID command announces. Changing one here changes every user of it.
#pragma once

#include "EMMailDomain.h"

inline constexpr char kEMDemoImapHost[] = "imap.mail.brenlow.app";
inline constexpr char kEMDemoPop3Host[] = "pop.mail.brenlow.app";
inline constexpr char kEMDemoSmtpHost[] = "smtp.mail.brenlow.app";
// Shown as the server of a demo account whose host is empty.
inline constexpr char kEMDemoPlaceholderHost[] = "demo.mail.brenlow.app";
// The host names that make an account a demo one (ASCII case ignored).
inline constexpr const char* kEMDemoHosts[] = {kEMDemoImapHost, kEMDemoPop3Host, kEMDemoSmtpHost,
                                               kEMDemoPlaceholderHost};
// The three demo accounts of the workspace.
inline constexpr const char* kEMDemoAccountIds[] = {"acc-work", "acc-vip", "acc-pop3"};

inline constexpr char kEMDemoSender[] = "dev.team@mail.brenlow.app";
// The demo workspace's account secrets ("acc-work", "acc-vip" - a provider
// authorisation code -, "acc-pop3"): accepted by the in-process servers,
// never logged, stored in a file or sent to the page.
inline constexpr char kEMDemoWorkPassword[] = "Tesk4Yo#Fern917";
inline constexpr char kEMDemoVipPassword[] = "mwzel73pix4819tb";
inline constexpr char kEMDemoPop3Password[] = "hjx8varnel4731";
// 18 printable characters: the SASL self-verification's default password.
inline constexpr char kEMDemoPassword[] = "Dm0-Brenlow#Sasl18";
// 15 printable characters: the protocol diagnostics' account password.
inline constexpr char kEMDiagnosticsPassword[] = "Diag#Brenlow015";
inline constexpr char kEMDemoBearerToken[] = "ya29.demo-brenlow-oauth2-bearer-token";
// 16 bytes of SCRAM salt and the RFC 2195 form of the CRAM challenge.
inline constexpr unsigned char kEMDemoScramSalt[16] = {
    0x4b, 0x72, 0x65, 0x6e, 0x6c, 0x6f, 0x77, 0x2d, 0x53, 0x61, 0x6c, 0x74, 0x2d, 0x30, 0x31, 0x36};
inline constexpr char kEMDemoCramChallenge[] = "<1896.697170952@mail.brenlow.app>";

// What the IMAP ID command announces (RFC 2971 fields).
inline constexpr char kEMClientIdName[] = "Brenlow Mail";
inline constexpr char kEMClientIdVersion[] = "1.0";
inline constexpr char kEMClientIdVendor[] = "Brenlow";
inline constexpr char kEMClientIdContact[] = "support@mail.brenlow.app";

// The person the protocol diagnostics send as, and the test mailbox they
// send to.
inline constexpr char kEMDemoPersonName[] = "Lin Wanqing";
inline constexpr char kEMDiagnosticsMailboxName[] = "Protocol Self-Test";
inline constexpr char kEMDiagnosticsMailbox[] = "selftest@mail.brenlow.app";
