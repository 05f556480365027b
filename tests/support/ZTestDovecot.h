// A dovecot for tests, on the TestServer harness: a configuration in the
// temporary folder, passwd-file users with {PLAIN} passwords (so CRAM-MD5
// and SCRAM work), Maildir mail under the folder, plaintext logins allowed
// on loopback, TLS only when asked, no growing delay after wrong passwords. As root it runs as the
// package's own "dovecot" user, otherwise as the current user; never the system service.
//
//   ztest::DovecotOptions o;
//   o.protocols = {"imap"};               // port index = position here
//   o.users = {{"alice", "s3cret"}};
//   ztest::TestServer dovecot;
//   ASSERT_TRUE(dovecot.Start(ztest::DovecotSpec(o), &error)) << error;
//   int imapPort = dovecot.Port(0);
#pragma once

#include <string>
#include <vector>

#include "ZTestServer.h"

namespace ztest {

struct DovecotUser {
    std::string name;
    std::string password;
};

struct DovecotOptions {
    // "imap" (dovecot-imapd) and "pop3" (dovecot-pop3d), one port each.
    std::vector<std::string> protocols = {"imap"};
    std::vector<DovecotUser> users;
    std::string mechanisms = "plain login cram-md5 scram-sha-256";
    std::string extraConfig; // appended to dovecot.conf (placeholders allowed)
    // PEM certificate (chain) and key: TLS is on, the plain listeners offer
    // STARTTLS, and each protocol gets an implicit-TLS listener (imaps,
    // pop3s) on the port after the plain ones: index protocols.size() + i.
    std::string tlsCertificate;
    std::string tlsKey;
    // Holds the server's OpenSSL to TLS 1.2 (its own OpenSSL configuration).
    bool tls12Only = false;
};

ServerSpec DovecotSpec(const DovecotOptions& options);

// The Maildir "new" folder of a user, where a test may drop message files
// before the server starts reading them.
std::string DovecotMaildirNew(const TestServer& server, const std::string& user);

// Runs doveadm with arguments (shell words, quoted by the caller) against
// the server's configuration, as the user the server runs as; input goes to
// its standard input. Its output and error; *exitCode gets the status.
std::string Doveadm(const TestServer& server, const std::string& arguments,
                    const std::string& input, int* exitCode);
// The same for a dovecot another process started, by its configuration file.
std::string Doveadm(const std::string& configPath, const std::string& arguments,
                    const std::string& input, int* exitCode);

} // namespace ztest
