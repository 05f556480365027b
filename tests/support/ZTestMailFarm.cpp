/*
 * Brings up mail servers and proxies under one certificate authority and records where to reach
 * them as name=value entries. Start launches the two SMTP sinks first, because the main dovecot's
 * configuration needs the relay's port. Each launch helper adds its entries to the shared m_info
 * once its server is up, or puts the server's name in front of the error. Save and Load carry the
 * entries to other processes through a text file.
 */
#include "ZTestMailFarm.h"

#include <fstream>
#include <sstream>

#include "ZTestAiosmtpd.h"
#include "ZTestDovecot.h"
#include "ZTestProxies.h"
#include "ZTestServer.h"
#include "ZTestTrustme.h"

namespace ztest {

// Merges the file into the entries already held: names it does not mention keep their values, and
// the last of several equal names wins.
bool MailFarmInfo::Load(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read the farm description " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        // Splits at the first '=' only, so a value may contain more of them: "a=b=c" gives "a" and
        // "b=c". A line without '=' is skipped.
        if (eq != std::string::npos) m_values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return true;
}

bool MailFarmInfo::Save(const std::string& path) const {
    // The temporary file lies beside the target, so the rename stays within one file system and
    // replaces the old file in one step.
    std::string temp = path + ".tmp";
    {
        // The enclosing block closes the stream, and so writes out its buffer, before the rename.
        std::ofstream out(temp);
        for (const auto& [name, value] : m_values)
            out << name << '=' << value << '\n';
        if (!out) return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0; // readers never see half a file
}

std::string MailFarmInfo::Get(const std::string& name) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? std::string() : it->second;
}

int MailFarmInfo::Port(const std::string& name) const {
    // A missing entry reads as empty text, which atoi turns into 0; so does a value that does not
    // start with a number.
    return std::atoi(Get(name).c_str());
}

// Members are destroyed in reverse order: the proxies, then the dovecots, then the sinks they
// relay to, and the CA last. Keep new servers below whatever they depend on.
struct MailFarm::Servers {
    TrustmeCa ca;
    TestServer smtp, relay;
    TestServer dovecotMain, dovecotTls12, dovecotBasic;
    TestServer dante, microsocks, tinyproxy;
};

// Defined here and not in the header, because unique_ptr needs the complete Servers type to
// destroy it.
MailFarm::MailFarm() = default;

MailFarm::~MailFarm() {
    Stop();
}

// Destroys the servers but leaves m_info alone, so Info() still shows the last entries until the
// next Start. Calling it with nothing running does nothing.
void MailFarm::Stop() {
    m_servers.reset();
}

namespace {

// Sent and Trash, for the folder discovery and the append of the jobs.
const char kSpecialUse[] = "namespace inbox {\n  inbox = yes\n"
                           "  mailbox Sent {\n    special_use = \\Sent\n    auto = create\n  }\n"
                           "  mailbox Trash {\n    special_use = \\Trash\n    auto = create\n  }\n"
                           "}\n";

// With kFarmJobUsers at 12 this gives 13 logins: kFarmUser, then job1 to job12.
std::vector<std::pair<std::string, std::string>> FarmLogins() {
    std::vector<std::pair<std::string, std::string>> logins = {{kFarmUser, kFarmPassword}};
    for (int i = 1; i <= kFarmJobUsers; i++)
        logins.push_back({"job" + std::to_string(i), kFarmPassword});
    return logins;
}

// The port entries of a dovecot: each protocol's plain port, then its
// implicit-TLS twin (the order the farm's ports file lists them in).
bool StartDovecot(const std::string& name, const TrustmeCa& ca, DovecotOptions o,
                  TestServer& server, MailFarmInfo& info, std::string* error) {
    // The options came by value, so adding the users and the certificate here leaves the caller's
    // copy unchanged.
    for (const auto& [user, password] : FarmLogins())
        o.users.push_back({user, password});
    o.tlsCertificate = ca.CertChain();
    o.tlsKey = ca.Key();
    if (!server.Start(DovecotSpec(o), error)) {
        *error = "dovecot " + name + ": " + *error;
        return false;
    }
    // The ports come in two runs of equal length. For {"imap", "pop3"} count is 2: ports 0 and 1
    // become "imap" and "pop3", ports 2 and 3 become "imaps" and "pop3s".
    int count = int(o.protocols.size());
    for (int i = 0; i < count; i++) {
        const std::string& protocol = o.protocols[size_t(i)];
        info.Set(name + "." + protocol, std::to_string(server.Port(i)));
        info.Set(name + "." + protocol + "s", std::to_string(server.Port(count + i)));
    }
    info.Set(name + ".dir", server.Dir());
    info.Set(name + ".conf", server.Path("dovecot.conf"));
    return true;
}

// The sink the jobs send to ("smtp"), or with relay the one dovecot's
// submission hands messages on to ("relay"): it offers AUTH only after
// STARTTLS, which dovecot's relay does not use, so dovecot sends no AUTH=
// parameter with MAIL FROM (the sink would refuse it).
bool StartSmtp(const std::string& name, bool relay, const TrustmeCa& ca, TestServer& server,
               MailFarmInfo& info, std::string* error) {
    AiosmtpdOptions o;
    o.users = FarmLogins();
    o.xoauth2Token = kFarmBearerToken;
    // The only setting in which the two sinks differ.
    o.authRequireTls = relay;
    o.tlsCertificate = ca.CertChain();
    o.tlsKey = ca.Key();
    if (!server.Start(AiosmtpdSpec(o), error)) {
        *error = name + ": " + *error;
        return false;
    }
    info.Set(name, std::to_string(server.Port()));
    info.Set(name + ".dir", server.Dir());
    return true;
}

// What is particular to a proxy is already in its spec, so one helper serves the three of them. It
// records just the port, under the bare name.
bool StartProxy(const std::string& name, const ServerSpec& spec, TestServer& server,
                MailFarmInfo& info, std::string* error) {
    if (!server.Start(spec, error)) {
        *error = name + ": " + *error;
        return false;
    }
    info.Set(name, std::to_string(server.Port()));
    return true;
}

} // namespace

bool MailFarm::Start(std::string* error) {
    // A repeated Start must not mix old and new servers, so the old set goes first and the entries
    // begin empty.
    Stop();
    m_servers = std::make_unique<Servers>();
    m_info = MailFarmInfo();
    Servers& s = *m_servers;
    if (!s.ca.Create({"localhost", "127.0.0.1", "imap.test"}, error)) return false;
    m_info.Set("ca", s.ca.CaFile());
    DovecotOptions main, tls12, basic;
    main.protocols = {"imap", "pop3", "submission"};
    // Without "submission" these two need no relay settings.
    tls12.protocols = basic.protocols = {"imap", "pop3"};
    tls12.tls12Only = true;
    basic.mechanisms = "plain login";
    // Each && stops the chain at the first failure, so no later server starts and *error keeps the
    // message of the one that failed.
    bool ok = StartSmtp("smtp", false, s.ca, s.smtp, m_info, error) &&
              StartSmtp("relay", true, s.ca, s.relay, m_info, error);
    // Must follow the start of the relay, whose port is known only then. If that start failed, Get
    // returns empty text, but ok is false and this configuration is never used.
    main.extraConfig =
        "submission_relay_host = 127.0.0.1\nsubmission_relay_port = " + m_info.Get("relay") + "\n" +
        kSpecialUse;
    tls12.extraConfig = kSpecialUse;
    ok = ok && StartDovecot("main", s.ca, main, s.dovecotMain, m_info, error) &&
         StartDovecot("tls12", s.ca, tls12, s.dovecotTls12, m_info, error) &&
         StartDovecot("basic", s.ca, basic, s.dovecotBasic, m_info, error) &&
         StartProxy("dante", DanteSpec(), s.dante, m_info, error) &&
         StartProxy("microsocks", MicrosocksSpec(kFarmProxyUser, kFarmProxyPassword), s.microsocks,
                    m_info, error) &&
         StartProxy("tinyproxy", TinyproxySpec(kFarmProxyUser, kFarmProxyPassword), s.tinyproxy,
                    m_info, error);
    // Takes down the servers that did start before the failing one.
    if (!ok) Stop();
    return ok;
}

} // namespace ztest
