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
    return "chmod 600 " + path + " && exec " + command;
}

} // namespace

ServerSpec DanteSpec() {
    ServerSpec spec;
    spec.name = "dante";
    spec.argv = {"danted", "-f", "{dir}/danted.conf", "-p", "{dir}/danted.pid", "-N", "1"};
    spec.files = {{"danted.conf", "logoutput: stderr\n"
                                  "internal: 127.0.0.1 port = {port}\n"
                                  "external: 127.0.0.1\n"
                                  "clientmethod: none\n"
                                  "socksmethod: none\n"
                                  "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                                  "socks block { from: 0.0.0.0/0 to: 0.0.0.0/0 port = 9 }\n"
                                  "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 }\n"}};
    spec.runAsUser = "nobody";
    return spec;
}

ServerSpec MicrosocksSpec(const std::string& user, const std::string& password) {
    ServerSpec spec;
    spec.name = "microsocks";
    spec.argv = {"microsocks", "-i", "127.0.0.1", "-p", "{port}", "-u", user, "-P", password};
    spec.runAsUser = "nobody";
    return spec;
}

bool MakeSshKeyPair(SshKeyPair* out, std::string* error) {
    std::string dir = MakeTempDir("sshkey");
    if (dir.empty()) return false;
    int code = -1;
    RunCommand("ssh-keygen -q -t ed25519 -N '' -C test -f " + dir + "/key", "", &code);
    bool ok = code == 0 && ReadFile(dir + "/key", &out->privateKey) &&
              ReadFile(dir + "/key.pub", &out->publicKey);
    RemoveTree(dir);
    if (!ok) *error = "ssh-keygen failed";
    return ok;
}

ServerSpec SshdSpec(const SshKeyPair& hostKey, const SshKeyPair& clientKey) {
    ServerSpec spec;
    spec.name = "sshd";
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

namespace ztest {

ServerSpec TinyproxySpec(const std::string& user, const std::string& password) {
    ServerSpec spec;
    spec.name = "tinyproxy";
    spec.argv = {"tinyproxy", "-d", "-c", "{dir}/tinyproxy.conf"};
    std::string conf = "Port {port}\n"
                       "Listen 127.0.0.1\n"
                       "Timeout 60\n"
                       "MaxClients 20\n"
                       "Allow 127.0.0.1\n"
                       "LogLevel Connect\n";
    if (!user.empty()) conf += "BasicAuth " + user + " " + password + "\n";
    spec.files = {{"tinyproxy.conf", conf}};
    spec.runAsUser = "nobody";
    return spec;
}

ServerSpec SquidSpec() {
    ServerSpec spec;
    spec.name = "squid";
    spec.argv = {"squid", "-N", "-f", "{dir}/squid.conf"};
    spec.files = {{"squid.conf", "http_port 127.0.0.1:{port}\n"
                                 "acl loopback src 127.0.0.1\n"
                                 "http_access allow loopback\n"
                                 "http_access deny all\n"
                                 "cache deny all\n"
                                 "cache_mem 0 MB\n"
                                 "pid_filename {dir}/squid.pid\n"
                                 "cache_log stdio:/dev/stderr\n"
                                 "access_log none\n"
                                 "cache_store_log none\n"
                                 "coredump_dir {dir}\n"
                                 "netdb_filename none\n"
                                 "pinger_enable off\n"
                                 "icp_port 0\n"
                                 "htcp_port 0\n"
                                 "visible_hostname localhost\n"
                                 "shutdown_lifetime 0 seconds\n"}};
    spec.runAsUser = "nobody";
    return spec;
}

} // namespace ztest
