#include "ZTestProxies.h"

namespace ztest {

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

ServerSpec TinyproxySpec(const std::string& user, const std::string& password) {
    ServerSpec spec;
    spec.name = "tinyproxy";
    spec.argv = {"tinyproxy", "-d", "-c", "{dir}/tinyproxy.conf"};
    std::string conf = "Port {port}\n"
                       "Listen 127.0.0.1\n"
                       "Timeout 30\n"
                       "MaxClients 16\n"
                       "Allow 127.0.0.1\n"
                       "PidFile \"{dir}/tinyproxy.pid\"\n"
                       "LogLevel Info\n";
    if (!user.empty()) conf += "BasicAuth " + user + " " + password + "\n";
    spec.files = {{"tinyproxy.conf", conf}};
    spec.runAsUser = "nobody";
    return spec;
}

} // namespace ztest
