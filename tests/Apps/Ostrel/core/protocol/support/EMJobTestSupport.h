// Runs test bodies as account jobs through the real frame (own loop,
// scheduler, coroutine and the kind's token), and makes test accounts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "EMAccount.h"
#include "EMJobFrame.h"
#include "ZBytes.h"
#include "ZTestDovecot.h"
#include "ZTestText.h"
#include "ZTestTrustme.h"

class EMMailChannel;
class ZIMAPClient;

namespace emtest {

struct JobResult {
    bool ok = false;
    bool bodyRan = false;
    std::string error;
};

// The body runs inside the job's coroutine; it sets context.ok itself.
JobResult RunJob(int32_t kind, const std::function<void(EMJobContext&)>& body);

// An account for host:port with the given security, login alice/password,
// no proxy; an id that is no demo id.
EMAccount TestAccount(const std::string& host, uint16_t port, int32_t security,
                      const std::string& password = "s3cret");

// The same account sending through 127.0.0.1:port with the given SMTP
// security and SASL mechanism.
EMAccount SmtpTestAccount(int port, int32_t security, int32_t mech,
                          const std::string& password = "s3cret");

// The process-wide test CA (trustme) for "localhost", "127.0.0.1" and
// "imap.test", made the system trust store on first use.
const ztest::TrustmeCa& SharedTestCa();

// EMProtocol::OpenImapChannel in a sync job; after (may be empty) runs on
// the opened connection inside the job.
struct ImapOpened {
    bool ok = false;
    bool tls = false;
    std::string error, transcript;
};
using AfterOpen = std::function<void(EMMailChannel&, ZIMAPClient&, ZString& transcript)>;
ImapOpened OpenImap(const EMAccount& account, const AfterOpen& after = {});

// A dovecot with the shared test CA's certificate for these users.
ztest::DovecotOptions TlsDovecot(const std::vector<ztest::DovecotUser>& users);

// Starts a TLS dovecot speaking IMAP and POP3 for these users, all with the
// password "s3cret"; null (and the reason in error) when it cannot start.
ztest::TestServer* StartImapPop3Dovecot(const std::vector<const char*>& names, std::string* error);

// doveadm on that dovecot, expected to succeed; its output.
std::string DoveadmOk(ztest::TestServer& dovecot, const std::string& arguments,
                      const std::string& input = "");

// The UIDVALIDITY of the user's INBOX, as doveadm reports it.
uint32_t InboxUidValidity(ztest::TestServer& dovecot, const std::string& user);

// A python server from this folder's data/ (argv: the script, then args,
// which may use the harness placeholders), run as nobody.
ztest::ServerSpec PythonServer(const std::string& name, const std::string& script,
                               const std::vector<std::string>& args);

// EMProtocol::TestConnection with every output asked for.
struct ConnectionTested {
    bool ok = false;
    std::string summary, transcript, error;
};
ConnectionTested TestConnection(const EMAccount& account);

using ztest::Str;

std::string Bytes(const ZBytes& bytes);

} // namespace emtest
