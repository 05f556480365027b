/*
 * Runs the local HTTPS server that stands in for the update service, and steers it through files.
 * Starting it creates two test CAs, joins them in one bundle for this process to trust and
 * launches a Python script with the certificate. From then on replies are written into the
 * server's folder and the last request target is read back from it. Tests reach one instance
 * through a shared accessor.
 */
#include "ZUpdateTestPeer.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ZTestSupport.h"

namespace ztest {

bool WriteWholeFile(const std::string& path, const std::string& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first so that the file is closed even after a short write; it can also report
    // an error in flushing buffered data.
    return fclose(f) == 0 && ok;
}

UpdateTestPeer* UpdateTestPeer::Shared(std::string* error) {
    static std::unique_ptr<UpdateTestPeer> peer;
    static std::string failure;
    // A failed start is remembered and not tried again, so later tests get the same message at
    // once.
    if (!peer && failure.empty()) {
        auto made = std::make_unique<UpdateTestPeer>();
        if (made->Start(&failure)) peer = std::move(made);
    }
    if (!peer) *error = failure;
    return peer.get();
}

UpdateTestPeer::~UpdateTestPeer() {
    if (!m_nginxCa.dir.empty()) RemoveTree(m_nginxCa.dir);
}

bool UpdateTestPeer::Start(std::string* error) {
    if (!m_ca.Create({"127.0.0.1", "localhost"}, error) || !MakeTestCa(&m_nginxCa, error))
        return false;
    std::string trustme;
    ReadFile(m_ca.CaFile(), &trustme);
    m_bundle = m_nginxCa.dir + "/bundle.pem";
    if (!WriteWholeFile(m_bundle, trustme + m_nginxCa.caPem)) return *error = "no bundle", false;
    setenv("SSL_CERT_FILE", m_bundle.c_str(), 1);
    ServerSpec spec;
    spec.name = "update";
    spec.argv = {"/usr/bin/python3", SourceDir() + "/tests/zorva/http/update/data/update_server.py",
                 "{port}",           "{dir}/chain.pem",
                 "{dir}/key.pem",    "{dir}"};
    spec.files = {{"chain.pem", m_ca.CertChain()}, {"key.pem", m_ca.Key()}};
    return m_server.Start(spec, error);
}

std::string UpdateTestPeer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_server.Port()) + path;
}

bool UpdateTestPeer::Put(const std::string& name, const std::string& data) const {
    return WriteWholeFile(m_server.Path(name), data);
}

bool UpdateTestPeer::SetReply(const std::string& body, int status) const {
    return Put("reply", body) && Put("reply_status", std::to_string(status));
}

std::string UpdateTestPeer::LastTarget() const {
    std::string text;
    ReadFile(m_server.Path("last"), &text);
    return text;
}

} // namespace ztest
