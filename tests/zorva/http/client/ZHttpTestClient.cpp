/*
 * Gives the HTTP client suites a client that trusts the test CA inside a loop, starts the scripted
 * servers and builds their URLs.
 */
#include "ZHttpTestClient.h"

#include "ZTestSupport.h"

namespace ztest {

std::string BodyText(const ZBytes& body) {
    return std::string(reinterpret_cast<const char*>(body.Data()), size_t(body.Size()));
}

// The exit code is dropped, so a failed command shows only through its output.
std::string Run(const std::string& command) {
    int code = 0;
    return RunCommand(command, "", &code);
}

bool RunWithClient(NetLoop* loop, const TestCa& ca, const std::function<void(ZHttpClient*)>& body) {
    return loop->Run([&] {
        ZHttpClient client(loop->Loop());
        client.AddTrustAnchor(ZBytes::FromData(ca.caPem.data(), uint32_t(ca.caPem.size())));
        body(&client);
    });
}

// The order matters: the TLS specs need the paths of the CA, and stunnel needs the port of the
// started plain server. The first failure stops the chain.
bool ScriptedPeers::Start(std::string* error) {
    return MakeTestCa(&ca, error) && plain.Start(ScriptedHttpSpec(), error) &&
           tls.Start(ScriptedHttpSpec(&ca), error) &&
           tlsProxy.Start(StunnelSpec(ca, plain.Port()), error);
}

std::string ScriptedPeers::PlainUrl(const std::string& path, const char* host) const {
    return std::string("http://") + host + ":" + std::to_string(plain.Port()) + path;
}

std::string ScriptedPeers::TlsUrl(const std::string& path) const {
    return "https://localhost:" + std::to_string(tls.Port()) + path;
}

} // namespace ztest
