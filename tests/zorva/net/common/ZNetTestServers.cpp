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
