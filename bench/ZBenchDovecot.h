// The dovecot the mail benchmarks talk to: alice ("s3cret") over implicit
// TLS with a certificate of a test CA the process trusts, and an inbox
// seeded straight into its Maildir with plain-text messages of one shape.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "ZTestDovecot.h"
#include "ZTestProcess.h"
#include "ZTestSupport.h"
#include "ZTestTrustme.h"

// Message n: headers with a Message-ID of `idPrefix` and n, then `lines`
// lines of text of about 80 bytes.
inline std::string BenchMailMessage(int n, int lines, const char* idPrefix) {
    std::string m =
        "From: Sender " + std::to_string(n % 97) + " <s" + std::to_string(n % 97) +
        "@mail.test>\r\nTo: alice@mail.test\r\nSubject: Weekly figures " + std::to_string(n) +
        "\r\nDate: Mon, 15 Dec 2025 10:00:00 +0000\r\nMessage-ID: <" + idPrefix +
        std::to_string(n) + "@mail.test>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    for (int line = 0; line < lines; line++)
        m += "Line " + std::to_string(line) + " of message " + std::to_string(n) +
             ": the quarterly numbers are in the attached sheet, see you on Monday.\r\n";
    return m;
}

// Starts dovecot with the CA's certificate, the CA made the system store.
inline bool StartBenchDovecot(ztest::TrustmeCa* ca, ztest::TestServer* dovecot) {
    std::string error;
    if (!ca->Create({"localhost"}, &error)) return false;
    ca->UseAsSystemStore();
    ztest::DovecotOptions o;
    o.users = {{"alice", "s3cret"}};
    o.tlsCertificate = ca->CertChain();
    o.tlsKey = ca->Key();
    if (dovecot->Start(ztest::DovecotSpec(o), &error)) return true;
    fprintf(stderr, "dovecot: %s\n", error.c_str());
    return false;
}

// Writes messages 1..count into alice's inbox, owned as dovecot's files.
inline bool SeedBenchInbox(ztest::TestServer* dovecot, int count, int lines, const char* idPrefix) {
    std::string maildir = dovecot->Path("mail/alice/Maildir");
    mkdir(dovecot->Path("mail/alice").c_str(), 0700);
    for (const char* sub : {"", "/cur", "/new", "/tmp"})
        mkdir((maildir + sub).c_str(), 0700);
    for (int n = 1; n <= count; n++)
        std::ofstream(maildir + "/cur/1765800000.M" + std::to_string(n) + "P1.bench:2,",
                      std::ios::binary)
            << BenchMailMessage(n, lines, idPrefix);
    int code = -1;
    ztest::RunCommand("chown -R --reference=" + dovecot->Path("mail") + " " +
                          dovecot->Path("mail/alice"),
                      "", &code);
    return code == 0;
}
