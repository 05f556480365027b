/*
 * Collects the TRAFFIC_SECRET lines of a key log into a sorted set, where repeated lines count
 * once, and builds the command line of an openssl echo server without starting it.
 */
#include "ZTlsTestPki.h"

#include "ZTestSupport.h"

#include <sstream>

namespace ztest {

std::set<std::string> TlsSecretLines(const std::string& path) {
    std::string text;
    std::set<std::string> lines;
    // An unreadable log gives the empty set, as does a log without such lines.
    if (!ReadFile(path, &text)) return lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find("TRAFFIC_SECRET") != std::string::npos) lines.insert(line);
    return lines;
}

ServerSpec OpensslEchoSpec(const std::string& certPath, const std::string& keyPath) {
    ServerSpec spec;
    spec.name = "s_server";
    spec.argv = {"openssl", "s_server", "-quiet", "-rev",    "-tls1_3",         "-cert",
                 certPath,  "-key",     keyPath,  "-accept", "127.0.0.1:{port}"};
    return spec;
}

} // namespace ztest
