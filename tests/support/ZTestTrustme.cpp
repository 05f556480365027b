/*
 * Runs a Python script that issues a CA and a server certificate and writes them as PEM files into
 * a temporary folder. The chain and key are then read back into strings, while the CA is offered
 * as a file path. Create must come before UseAsSystemStore, which exports the path Create sets.
 */
#include "ZTestTrustme.h"

#include <cstdlib>

#include "ZTestServer.h"
#include "ZTestSupport.h"

namespace ztest {

TrustmeCa::~TrustmeCa() {
    if (!m_dir.empty()) RemoveTree(m_dir);
}

bool TrustmeCa::Create(const std::vector<std::string>& names, std::string* error) {
    m_dir = MakeTempDir("trustme");
    if (m_dir.empty()) {
        *error = "no temporary folder";
        return false;
    }
    std::string list;
    for (const std::string& n : names)
        list += (list.empty() ? "'" : ", '") + n + "'";
    std::string script = "import trustme\n"
                         "ca = trustme.CA()\n"
                         "cert = ca.issue_cert(" +
                         list +
                         ")\n"
                         "ca.cert_pem.write_to_path('" +
                         m_dir +
                         "/ca.pem')\n"
                         "cert.cert_chain_pems[0].write_to_path('" +
                         m_dir +
                         "/chain.pem')\n"
                         "cert.private_key_pem.write_to_path('" +
                         m_dir + "/key.pem')\n";
    int rc = -1;
    std::string out = RunPython(script, "", &rc);
    m_caFile = m_dir + "/ca.pem";
    if (rc != 0 || !ReadFile(m_dir + "/chain.pem", &m_chain) ||
        !ReadFile(m_dir + "/key.pem", &m_key)) {
        *error = "trustme failed: " + out;
        return false;
    }
    return true;
}

void TrustmeCa::UseAsSystemStore() const {
    // The last argument replaces a value already set in the environment.
    setenv("SSL_CERT_FILE", m_caFile.c_str(), 1);
}

} // namespace ztest
