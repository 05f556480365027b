/*
 * Builds the configuration, password file and command line of a private dovecot, and offers
 * helpers that reach it afterwards. Plain listeners take the first port indexes and their TLS
 * twins the same number after them, so the order of the protocols decides which port is whose. The
 * mail path in the configuration and the one DovecotMaildirNew returns must agree, and Doveadm
 * finds the server through the same dovecot.conf.
 */
#include "ZTestDovecot.h"

#include "ZTestSupport.h"

#include <unistd.h>

namespace ztest {

namespace {

// The listener block of one protocol on {portN}; its TLS twin on
// {portT}, or off when tlsIndex is negative.
std::string Listener(const std::string& protocol, int index, int tlsIndex) {
    std::string port = "{port" + std::to_string(index) + "}";
    // Port 0 turns the TLS listener off; leaving the block out would let dovecot open its default
    // port.
    std::string tls = tlsIndex < 0 ? "    port = 0\n"
                                   : "    address = 127.0.0.1\n    port = {port" +
                                         std::to_string(tlsIndex) + "}\n    ssl = yes\n";
    return "service " + protocol + "-login {\n  chroot =\n  inet_listener " + protocol +
           " {\n    address = 127.0.0.1\n    port = " + port + "\n  }\n  inet_listener " +
           protocol + "s {\n" + tls + "  }\n}\n";
}

} // namespace

ServerSpec DovecotSpec(const DovecotOptions& o) {
    std::string protocols, listeners, passwd;
    bool tls = !o.tlsCertificate.empty();
    int count = int(o.protocols.size());
    for (int i = 0; i < count; i++) {
        protocols += (i ? " " : "") + o.protocols[size_t(i)];
        // With imap and pop3 and a certificate, count is 2: imap gets {port0} and {port2}, pop3
        // gets {port1} and {port3}.
        listeners += Listener(o.protocols[size_t(i)], i, tls ? count + i : -1);
    }
    // The six trailing colons leave the uid, gid, home and other fields empty; the static userdb
    // below supplies the home. A name or password must not contain a colon, which separates the
    // fields.
    for (const DovecotUser& u : o.users)
        passwd += u.name + ":{PLAIN}" + u.password + "::::::\n";
    std::string conf =
        "base_dir = {dir}/run\n"
        "state_dir = {dir}/state\n"
        "log_path = /dev/stderr\n"
        "protocols = " +
        protocols +
        "\n"
        "listen = 127.0.0.1\n"
        "ssl = " +
        std::string(tls ? "yes\nssl_cert = <{dir}/tls.pem\nssl_key = <{dir}/tls.key" : "no") +
        "\n"
        "disable_plaintext_auth = no\n"
        "auth_mechanisms = " +
        o.mechanisms +
        "\n"
        "default_internal_user = {user}\n"
        "default_internal_group = {group}\n"
        "default_login_user = {user}\n"
        "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN {dir}/passwd\n}\n"
        "userdb {\n  driver = static\n  args = home={dir}/mail/%u\n}\n"
        "mail_location = maildir:~/Maildir\n"
        // Tests try wrong passwords on purpose: no growing
        // penalty per address (auth cannot reach the tracker).
        "auth_failure_delay = 0\n"
        "service anvil {\n  chroot =\n"
        "  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n" +
        listeners + o.extraConfig;
    // Dovecot clears the environment of its processes except for the names listed here, so
    // OPENSSL_CONF has to be imported for the TLS 1.2 cap to apply.
    if (o.tls12Only) conf += "import_environment = TZ OPENSSL_CONF={dir}/openssl.cnf\n";
    ServerSpec spec;
    spec.name = "dovecot";
    spec.argv = {"/usr/sbin/dovecot", "-F", "-c", "{dir}/dovecot.conf"};
    spec.files = {{"dovecot.conf", conf}, {"passwd", passwd}};
    spec.folders = {"run", "state", "mail"};
    if (tls) spec.files.push_back({"tls.pem", o.tlsCertificate});
    if (tls) spec.files.push_back({"tls.key", o.tlsKey});
    if (o.tls12Only)
        spec.files.push_back({"openssl.cnf", "openssl_conf = conf\n[conf]\nssl_conf = ssl\n"
                                             "[ssl]\nsystem_default = tls\n"
                                             "[tls]\nMaxProtocol = TLSv1.2\n"});
    spec.portCount = tls ? 2 * count : count;
    spec.runAsUser = "dovecot";
    return spec;
}

std::string Doveadm(const TestServer& server, const std::string& arguments,
                    const std::string& input, int* exitCode) {
    return Doveadm(server.Path("dovecot.conf"), arguments, input, exitCode);
}

std::string Doveadm(const std::string& configPath, const std::string& arguments,
                    const std::string& input, int* exitCode) {
    std::string command = "doveadm -c " + configPath + " " + arguments + " 2>&1";
    // Only root can use runuser; for anyone else the command runs as the current user, as the
    // server does.
    if (geteuid() == 0) command = "runuser -u dovecot -- " + command;
    return RunCommand(command, input, exitCode);
}

std::string DovecotMaildirNew(const TestServer& server, const std::string& user) {
    return server.Path("mail/" + user + "/Maildir/new");
}

} // namespace ztest
