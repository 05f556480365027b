// The local server farm of the end-to-end mail tests: every real server
// the account jobs meet, started together on 127.0.0.1 at free ports from
// the existing harness specs, plus a description that other processes read.
//
//   aiosmtpd ("smtp"): STARTTLS, AUTH PLAIN, LOGIN, CRAM-MD5 and XOAUTH2,
//     every delivery captured in its folder; "relay" alike, the sink of
//   dovecot "main": IMAP, POP3 and submission (relaying to "relay") with
//     STARTTLS on the plain ports and implicit TLS on imaps, pop3s and
//     submissions, every SASL mechanism, Sent and Trash special-use
//     mailboxes;
//   dovecot "tls12": IMAP and POP3 alike, its OpenSSL held to TLS 1.2;
//   dovecot "basic": IMAP and POP3 offering PLAIN and LOGIN only;
//   dante (SOCKS4a, SOCKS5), microsocks (SOCKS5 with a login), tinyproxy
//   (HTTP CONNECT with Basic authentication).
// The certificates come from one trustme CA for "localhost", "127.0.0.1"
// and "imap.test"; its file is named in the description.
//
// The description is one "name=value" line per entry: ports ("smtp",
// "main.imaps", "main.submission", "tls12.pop3s", "dante" ...), "ca", and
// "<server>.dir" and "<server>.conf" for the servers a test reads back
// (doveadm, the sink's captures).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ztest {

// The logins every farm server knows: kFarmUser, and kFarmJobUsers more
// named "job1", "job2" ... for tests that change a mailbox, one each; all
// with kFarmPassword.
inline constexpr char kFarmUser[] = "alice";
inline constexpr char kFarmPassword[] = "s3cret";
inline constexpr int kFarmJobUsers = 12;
inline constexpr char kFarmBearerToken[] = "farm-bearer-token";
inline constexpr char kFarmProxyUser[] = "proxyuser";
inline constexpr char kFarmProxyPassword[] = "pr0xy-pass";

class MailFarmInfo {
public:
    bool Load(const std::string& path, std::string* error);
    bool Save(const std::string& path) const;

    void Set(const std::string& name, const std::string& value) { m_values[name] = value; }
    // Empty / 0 when the entry is missing.
    std::string Get(const std::string& name) const;
    int Port(const std::string& name) const;

private:
    std::map<std::string, std::string> m_values;
};

class MailFarm {
public:
    MailFarm();
    ~MailFarm(); // stops every server
    MailFarm(const MailFarm&) = delete;
    MailFarm& operator=(const MailFarm&) = delete;

    // Starts every server; on failure the ones started are stopped again.
    bool Start(std::string* error);
    void Stop();
    const MailFarmInfo& Info() const { return m_info; }

private:
    struct Servers;
    std::unique_ptr<Servers> m_servers;
    MailFarmInfo m_info;
};

} // namespace ztest
