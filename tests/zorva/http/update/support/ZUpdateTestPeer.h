// The HTTPS server of the updater tests (data/update_server.py: python3's
// http.server with ssl) with a trustme CA for 127.0.0.1 and localhost, on
// 127.0.0.1 at a free port, stopped by pid when the process ends. One per
// test process: the first use also makes the CA this process's trust store,
// so it must come before the first certificate check. The trust store also
// holds the openssl-made CA of the nginx peers (NginxCa).
#pragma once

#include <string>

#include "ZHttpTestServers.h"
#include "ZTestServer.h"
#include "ZTestTrustme.h"

namespace ztest {

// Creates or replaces a file with exactly these bytes.
bool WriteWholeFile(const std::string& path, const std::string& data);

class UpdateTestPeer {
public:
    // Started on first use; null (with the reason) when it cannot start.
    static UpdateTestPeer* Shared(std::string* error);

    // "https://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;
    std::string Base() const { return Url(""); }
    // A file in the server's root (served under /file/NAME).
    bool Put(const std::string& name, const std::string& data) const;
    std::string Root() const { return m_server.Dir(); }
    // The next update-check reply; status 200 unless given.
    bool SetReply(const std::string& body, int status = 200) const;
    // The target of the latest update-check request.
    std::string LastTarget() const;
    // The trust store: both CAs.
    const std::string& CaFile() const { return m_bundle; }
    // For servers that take the HTTP tests' CA (nginx).
    const TestCa& NginxCa() const { return m_nginxCa; }

    ~UpdateTestPeer();

private:
    bool Start(std::string* error);

    TrustmeCa m_ca;
    TestCa m_nginxCa;
    std::string m_bundle;
    TestServer m_server;
};

} // namespace ztest
