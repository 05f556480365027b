#include "ZTlsTestPki.h"

#include "ZTestSupport.h"

#include <sstream>

namespace ztest {

std::string MakeTestPki(const std::string& dir) {
    const char* script = R"(set -e
ec="-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
openssl req -x509 $ec -subj "/CN=Test CA" -days 2 -keyout ca.key -out ca.pem
openssl req $ec -subj /CN=localhost -keyout leaf.key -out leaf.csr
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' > leaf.ext
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile leaf.ext -out leaf.pem
openssl req -x509 $ec -subj /CN=localhost -days 2 -keyout self.key -out self.pem \
    -addext subjectAltName=DNS:localhost
)";
    int code = 0;
    std::string out = RunCommand("cd '" + dir + "' && bash -s 2>&1", script, &code);
    return code == 0 ? "" : out + " (exit " + std::to_string(code) + ")";
}

std::set<std::string> TlsSecretLines(const std::string& path) {
    std::string text;
    std::set<std::string> lines;
    if (!ReadFile(path, &text)) return lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find("TRAFFIC_SECRET") != std::string::npos) lines.insert(line);
    return lines;
}

TlsTestPki::~TlsTestPki() {
    if (!m_dir.empty()) RemoveTree(m_dir);
}

bool TlsTestPki::Make(std::string* error) {
    m_dir = MakeTempDir("tls-pki");
    *error = m_dir.empty() ? "no temporary folder" : MakeTestPki(m_dir);
    return error->empty();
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
