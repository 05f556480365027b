// The peers of the HTTP client tests: the scripted python server (plain or
// TLS), nginx with a private configuration, and a test CA made with the
// openssl command line. All on 127.0.0.1 at free ports.
#pragma once

#include <string>
#include <vector>

#include "ZTestServer.h"

namespace ztest {

// The test PKI (ZTestPki.h) in `dir`: the CA and its leaf for "localhost"
// and 127.0.0.1.
struct TestCa {
    std::string dir;
    std::string caPem; // contents
    std::string certPath, keyPath;
};
bool MakeTestCa(TestCa* out, std::string* error);

// The scripted server; with a CA it speaks TLS 1.3 with the CA's leaf.
ServerSpec ScriptedHttpSpec(const TestCa* tls = nullptr);
// nginx serving `files` (name, contents) from its folder on `ports` ports,
// gzip on; with a CA, TLS 1.3 on every port. `listenOptions` go on every
// listen line (" http2"), `serverLines` into the server block.
ServerSpec NginxSpec(int ports, const TestCa* tls = nullptr, const std::string& listenOptions = "",
                     const std::string& serverLines = "");
// nghttpd over TLS with the CA's leaf, serving its folder's "www"; `options`
// are more of its command-line options (e.g. "-m", "1").
ServerSpec NghttpdSpec(const TestCa& tls, const std::vector<std::string>& options = {});
// The scripted HTTP/2 server (data/h2_scripted_server.py) over TLS.
ServerSpec H2ScriptedSpec(const TestCa& tls);
// stunnel4 taking TLS 1.3 with the CA's leaf and passing the bytes to a port.
ServerSpec StunnelSpec(const TestCa& tls, int targetPort);

} // namespace ztest
