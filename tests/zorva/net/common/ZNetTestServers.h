// The real peers of the network tests, started through the TestServer
// harness on 127.0.0.1 at free ports, as an unprivileged user when the tests
// run as root.
#pragma once

#include <string>

#include "ZTestProxies.h"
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
