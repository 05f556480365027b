// The real peers of the network tests, started through the TestServer
// harness on 127.0.0.1 at free ports, as an unprivileged user when the tests
// run as root.
#pragma once

#include <string>

#include "ZTestServer.h"

namespace ztest {

// socat running `command` (through /bin/sh) for every connection; extra
// listen options (",linger=0") may follow the address.
ServerSpec SocatSpec(const std::string& name, const std::string& command,
                     const std::string& listenOptions = "");
// An echo server.
ServerSpec SocatEchoSpec();

} // namespace ztest

namespace ztest {

// danted on {port}: SOCKS4 and SOCKS5 without authentication, connects to
// 127.0.0.0/8 only, port 9 refused.
ServerSpec DanteSpec();
// microsocks on {port}: SOCKS5 with a username and password.
ServerSpec MicrosocksSpec(const std::string& user, const std::string& password);

// An OpenSSH key pair made with ssh-keygen.
struct SshKeyPair {
    std::string privateKey;
    std::string publicKey;
};
bool MakeSshKeyPair(SshKeyPair* out, std::string* error);
// sshd on {port} for its own user with the client's public key, forwarding
// allowed, nothing else.
ServerSpec SshdSpec(const SshKeyPair& hostKey, const SshKeyPair& clientKey);
// `ssh -N -D` listening on {port}: a SOCKS4/4a/5 proxy through that sshd.
ServerSpec SshDynamicSpec(int sshdPort, const SshKeyPair& clientKey);

} // namespace ztest

namespace ztest {

// tinyproxy on {port}: HTTP CONNECT for 127.0.0.1 clients, with a Basic
// login when a user is given.
ServerSpec TinyproxySpec(const std::string& user, const std::string& password);
// squid on {port}: CONNECT for 127.0.0.1 clients, nothing cached or logged.
ServerSpec SquidSpec();

} // namespace ztest
