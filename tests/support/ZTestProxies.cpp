/*
 * Describes four proxies as data: a command line, configuration text and a user, with {dir} and
 * {port} as placeholders for the server harness. Nothing is started here. Each proxy listens on
 * loopback and stays in the foreground, so the harness can hold it as its direct child.
 */
#include "ZTestProxies.h"

namespace ztest {

ServerSpec DanteSpec() {
    ServerSpec spec;
    spec.name = "dante";
    // danted stays in the foreground as long as -D is absent, and -N 1 asks for a single main
    // server process. The pid file goes to the server's own folder, so instances do not share one.
    spec.argv = {"danted", "-f", "{dir}/danted.conf", "-p", "{dir}/danted.pid", "-N", "1"};
    // Dante applies the first rule that matches, so the block for port 9 must stand before the
    // wider pass. The "client" rule decides who may connect, the "socks" rules which requests are
    // carried out.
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
    // microsocks takes its whole setup from the command line, so the spec has no files.
    spec.argv = {"microsocks", "-i", "127.0.0.1", "-p", "{port}", "-u", user, "-P", password};
    spec.runAsUser = "nobody";
    return spec;
}

ServerSpec TinyproxySpec(const std::string& user, const std::string& password) {
    ServerSpec spec;
    spec.name = "tinyproxy";
    // -d keeps tinyproxy in the foreground.
    spec.argv = {"tinyproxy", "-d", "-c", "{dir}/tinyproxy.conf"};
    // There is no ConnectPort line, and tinyproxy then allows CONNECT to any port. Adding one
    // would limit it to the ports listed.
    std::string conf = "Port {port}\n"
                       "Listen 127.0.0.1\n"
                       "Timeout 60\n"
                       "MaxClients 20\n"
                       "Allow 127.0.0.1\n"
                       "LogLevel Connect\n";
    // Without a user the line is left out and no login is asked for. A space separates the two
    // fields, so neither may contain one.
    if (!user.empty()) conf += "BasicAuth " + user + " " + password + "\n";
    spec.files = {{"tinyproxy.conf", conf}};
    spec.runAsUser = "nobody";
    return spec;
}

ServerSpec SquidSpec() {
    ServerSpec spec;
    spec.name = "squid";
    // -N keeps squid from turning into a daemon.
    spec.argv = {"squid", "-N", "-f", "{dir}/squid.conf"};
    // http_access rules are tried in order, so "deny all" has to come last. The pid file and core
    // dumps go to {dir}, and port 0 turns the ICP and HTCP listeners off. A shutdown_lifetime of 0
    // makes squid leave at once when told to stop, where it would otherwise wait for open
    // connections.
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
