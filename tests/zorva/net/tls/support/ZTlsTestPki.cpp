#include "ZTlsTestPki.h"

#include "ZTestSupport.h"

namespace ztest {

namespace {

const char* const kMake =
    "set -e\n"
    "ec='-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes'\n"
    "openssl req -x509 $ec -subj '/CN=Ostrel Test CA' -days 2 -keyout ca.key -out ca.pem"
    " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign\n"
    "openssl req $ec -subj /CN=localhost -keyout leaf.key -out leaf.csr\n"
    "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n"
    "extendedKeyUsage=serverAuth\\n' > leaf.ext\n"
    "openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
    " -extfile leaf.ext -out leaf.pem\n"
    "openssl req -x509 $ec -subj /CN=localhost -days 2 -keyout self.key -out self.pem"
    " -addext subjectAltName=DNS:localhost\n";

} // namespace

TlsTestPki::~TlsTestPki() {
    if (!m_dir.empty()) RemoveTree(m_dir);
}

bool TlsTestPki::Make(std::string* error) {
    m_dir = MakeTempDir("tls-pki");
    if (m_dir.empty()) {
        *error = "no temporary folder";
        return false;
    }
    int code = -1;
    std::string output = RunCommand("cd " + m_dir + " && sh -s 2>&1", kMake, &code);
    if (code != 0) *error = "openssl failed: " + output;
    return code == 0;
}

std::string TlsTestPki::Text(const std::string& name) const {
    std::string text;
    ReadFile(Path(name), &text);
    return text;
}

ServerSpec OpensslEchoSpec(const std::string& certPath, const std::string& keyPath) {
    ServerSpec spec;
    spec.name = "s_server";
    spec.argv = {"openssl", "s_server", "-quiet", "-rev",    "-tls1_3",         "-cert",
                 certPath,  "-key",     keyPath,  "-accept", "127.0.0.1:{port}"};
    return spec;
}

} // namespace ztest
