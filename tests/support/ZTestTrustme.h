// Test certificates from python3-trustme: a CA of its own and a server
// certificate for the given names (host names and IP literals). Files are
// PEM in a temporary folder removed with the object.
//
// A process has one system trust store, read once (from $SSL_CERT_FILE):
// UseAsSystemStore points it at this CA's file and must come before the
// first certificate check of the process.
#pragma once

#include <string>
#include <vector>

namespace ztest {

class TrustmeCa {
public:
    TrustmeCa() = default;
    ~TrustmeCa();
    TrustmeCa(const TrustmeCa&) = delete;
    TrustmeCa& operator=(const TrustmeCa&) = delete;

    bool Create(const std::vector<std::string>& names, std::string* error);
    void UseAsSystemStore() const;

    const std::string& CaFile() const { return m_caFile; }
    const std::string& CertChain() const { return m_chain; } // PEM text
    const std::string& Key() const { return m_key; }         // PEM text

private:
    std::string m_dir, m_caFile, m_chain, m_key;
};

} // namespace ztest
