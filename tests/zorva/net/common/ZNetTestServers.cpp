/*
 * Descriptions of real server processes are built here as data: a command line, the files it needs
 * and the user it runs as. Nothing is started except ssh-keygen, which makes the key pairs; the
 * harness turns a ServerSpec into a process and fills in {port}, {dir} and {user}. For an SSH
 * proxy, MakeSshKeyPair comes first, then SshdSpec with the host and client keys, and last
 * SshDynamicSpec with the port of the running sshd and the same client key.
 */
#include "ZNetTestServers.h"

namespace ztest {

ServerSpec SocatSpec(const std::string& name, const std::string& command,
                     const std::string& listenOptions) {
    ServerSpec spec;
    spec.name = name;
    spec.argv = {"socat", "-T", "60",
                 "TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr,fork" + listenOptions,
                 "SYSTEM:" + command};
    spec.runAsUser = "nobody";
    return spec;
}

ServerSpec SocatEchoSpec() {
    ServerSpec spec;
    spec.name = "echo";
    // PIPE without a name is a pipe socat both writes to and reads from, so whatever a client
    // sends comes back to it.
    spec.argv = {"socat", "-T", "60", "TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr,fork", "PIPE"};
    spec.runAsUser = "nobody";
    return spec;
}

} // namespace ztest

#include "ZTestSupport.h"

#include <fstream>

namespace ztest {

namespace {

// Private keys must not be readable by others; the harness writes 0644.
std::string Private(const std::string& path, const std::string& command) {
    // exec replaces the shell with the command, so the process the harness started is the server
    // itself and not a shell around it. A failed chmod stops the start.
    return "chmod 600 " + path + " && exec " + command;
}

} // namespace

bool MakeSshKeyPair(SshKeyPair* out, std::string* error) {
    std::string dir = MakeTempDir("sshkey");
    if (dir.empty()) return false;
    int code = -1;
    RunCommand("ssh-keygen -q -t ed25519 -N '' -C test -f " + dir + "/key", "", &code);
    bool ok = code == 0 && ReadFile(dir + "/key", &out->privateKey) &&
              ReadFile(dir + "/key.pub", &out->publicKey);
    // Both keys are already in memory, so the directory can go whether or not the reads worked.
    RemoveTree(dir);
    if (!ok) *error = "ssh-keygen failed";
    return ok;
}

ServerSpec SshdSpec(const SshKeyPair& hostKey, const SshKeyPair& clientKey) {
    ServerSpec spec;
    spec.name = "sshd";
    // -D keeps sshd in the foreground, where the harness can hold on to it, and -e sends its log
    // to stderr.
    spec.argv = {"/bin/sh", "-c",
                 Private("{dir}/host_key", "/usr/sbin/sshd -D -e -f {dir}/sshd_config")};
    spec.files = {{"host_key", hostKey.privateKey},
                  {"authorized_keys", clientKey.publicKey},
                  {"sshd_config", "Port {port}\n"
                                  "ListenAddress 127.0.0.1\n"
                                  "HostKey {dir}/host_key\n"
                                  "PidFile {dir}/sshd.pid\n"
                                  "AuthorizedKeysFile {dir}/authorized_keys\n"
                                  "StrictModes no\n"
                                  // PAM: the account of an unprivileged sshd has no password.
                                  "UsePAM yes\n"
                                  "PasswordAuthentication no\n"
                                  "KbdInteractiveAuthentication no\n"
                                  "PubkeyAuthentication yes\n"
                                  "AllowTcpForwarding yes\n"
                                  "PermitTTY no\n"
                                  "X11Forwarding no\n"
                                  "PrintMotd no\n"}};
    spec.runAsUser = "nobody";
    return spec;
}

ServerSpec SshDynamicSpec(int sshdPort, const SshKeyPair& clientKey) {
    ServerSpec spec;
    spec.name = "ssh-d";
    spec.argv = {"/bin/sh", "-c",
                 Private("{dir}/user_key",
                         "ssh -N -F /dev/null -D 127.0.0.1:{port} -p " + std::to_string(sshdPort) +
                             " -i {dir}/user_key -o StrictHostKeyChecking=no"
                             " -o UserKnownHostsFile=/dev/null -o BatchMode=yes"
                             " -o ExitOnForwardFailure=yes -o LogLevel=ERROR {user}@127.0.0.1")};
    spec.files = {{"user_key", clientKey.privateKey}};
    spec.runAsUser = "nobody";
    return spec;
}

} // namespace ztest
