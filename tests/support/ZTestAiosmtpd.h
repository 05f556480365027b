// An SMTP sink for tests (python3-aiosmtpd, aiosmtpd_sink.py), on the
// TestServer harness: STARTTLS when a certificate is given, AUTH PLAIN,
// LOGIN, CRAM-MD5 and XOAUTH2 for the listed users, replies injected for
// chosen recipients (251 accepts, 4xx/5xx refuse) or forced for every AUTH,
// and each delivered message captured with its envelope.
//
//   ztest::AiosmtpdOptions o;
//   o.users = {{"alice", "s3cret"}};
//   o.rcptReplies = {{"bob@mail.test", "550 5.1.1 no such user"}};
//   ztest::TestServer sink;
//   ASSERT_TRUE(sink.Start(ztest::AiosmtpdSpec(o), &error)) << error;
//   ... send to 127.0.0.1:sink.Port() ...
//   std::vector<ztest::SmtpDelivery> got = ztest::AiosmtpdDeliveries(sink);
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ZTestServer.h"

namespace ztest {

struct AiosmtpdOptions {
    std::vector<std::pair<std::string, std::string>> users; // name, password
    // Offered after EHLO; any of "PLAIN", "LOGIN", "CRAM-MD5", "XOAUTH2".
    std::vector<std::string> mechanisms = {"PLAIN", "LOGIN", "CRAM-MD5", "XOAUTH2"};
    std::string xoauth2Token;                                     // the bearer token accepted
    std::vector<std::pair<std::string, std::string>> rcptReplies; // address, "251 ..." or "550 ..."
    std::string authReply;       // e.g. "535 5.7.8 ...": every AUTH fails with it
    bool authRequireTls = false; // AUTH (and its EHLO line) only after STARTTLS
    bool authRequired = false;   // MAIL only after AUTH
    // PEM certificate (chain) and key: STARTTLS is offered, or with
    // implicitTls the whole connection is TLS from its first byte.
    std::string tlsCertificate;
    std::string tlsKey;
    bool implicitTls = false;
    // The SIZE limit advertised and enforced (bytes); 0: the sink's default.
    long long sizeLimit = 0;
    bool smtpUtf8 = false; // SMTPUTF8 offered (RFC 6531)
};

ServerSpec AiosmtpdSpec(const AiosmtpdOptions& options);

struct SmtpDelivery {
    std::string message; // the bytes as received, dot-unstuffed
    std::string mailFrom;
    std::vector<std::string> rcptTos;
    std::vector<std::string> mailOptions; // MAIL FROM parameters, e.g. "SMTPUTF8"
    std::string user;                     // authenticated user, empty without AUTH
    std::string mechanism;                // the AUTH mechanism used
    bool tls = false;
};

// The messages delivered so far, in order.
std::vector<SmtpDelivery> AiosmtpdDeliveries(const TestServer& server);
// The same from the server's folder (a sink another process started).
std::vector<SmtpDelivery> AiosmtpdDeliveries(const std::string& serverDir);

} // namespace ztest
