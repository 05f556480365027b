#include "ZTestDovecot.h"

namespace ztest {

namespace {

// The listener block of one protocol on {portN}; the TLS twin is off.
std::string Listener(const std::string& protocol, int index) {
    std::string port = "{port" + std::to_string(index) + "}";
    return "service " + protocol + "-login {\n  chroot =\n  inet_listener " + protocol +
           " {\n    address = 127.0.0.1\n    port = " + port + "\n  }\n  inet_listener " +
           protocol + "s {\n    port = 0\n  }\n}\n";
}

} // namespace

ServerSpec DovecotSpec(const DovecotOptions& o) {
    std::string protocols, listeners, passwd;
    for (size_t i = 0; i < o.protocols.size(); i++) {
        protocols += (i ? " " : "") + o.protocols[i];
        listeners += Listener(o.protocols[i], int(i));
    }
    for (const DovecotUser& u : o.users)
        passwd += u.name + ":{PLAIN}" + u.password + "::::::\n";
    std::string conf = "base_dir = {dir}/run\n"
                       "state_dir = {dir}/state\n"
                       "log_path = /dev/stderr\n"
                       "protocols = " +
                       protocols +
                       "\n"
                       "listen = 127.0.0.1\n"
                       "ssl = no\n"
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
    ServerSpec spec;
    spec.name = "dovecot";
    spec.argv = {"/usr/sbin/dovecot", "-F", "-c", "{dir}/dovecot.conf"};
    spec.files = {{"dovecot.conf", conf}, {"passwd", passwd}};
    spec.folders = {"run", "state", "mail"};
    spec.portCount = int(o.protocols.size());
    spec.runAsUser = "dovecot";
    return spec;
}

std::string DovecotMaildirNew(const TestServer& server, const std::string& user) {
    return server.Path("mail/" + user + "/Maildir/new");
}

} // namespace ztest
