/*
 * Makes a CA, a leaf certificate signed by it and a separate self-signed certificate by feeding a
 * script to bash. TlsTestPki does this in a temporary folder it owns, so Make has to succeed
 * before Path and Text lead to anything.
 */
#include "ZTestPki.h"

#include "ZTestServer.h"
#include "ZTestSupport.h"

namespace ztest {

std::string MakeTestPki(const std::string& dir) {
    // With set -e the first failing command ends the script, and its exit status reaches the
    // caller. The final chmod lines open the keys and the folder to other users.
    const char* script = R"(set -e
ec="-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
openssl req -x509 $ec -subj "/CN=Test CA" -days 2 -keyout ca.key -out ca.pem
openssl req $ec -subj /CN=localhost -keyout leaf.key -out leaf.csr
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' > leaf.ext
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile leaf.ext -out leaf.pem
openssl req -x509 $ec -subj /CN=localhost -days 2 -keyout self.key -out self.pem \
    -addext subjectAltName=DNS:localhost
chmod 644 ./*
chmod 755 .
)";
    int code = 0;
    // The && keeps the script from running, and writing keys, in the wrong folder when cd fails.
    std::string out = RunCommand("cd '" + dir + "' && bash -s 2>&1", script, &code);
    return code == 0 ? "" : out + " (exit " + std::to_string(code) + ")";
}

TlsTestPki::~TlsTestPki() {
    // The folder is removed even when the script in it failed, since Make stores its path first.
    if (!m_dir.empty()) RemoveTree(m_dir);
}

bool TlsTestPki::Make(std::string* error) {
    m_dir = MakeTempDir("tls-pki");
    *error = m_dir.empty() ? "no temporary folder" : MakeTestPki(m_dir);
    // An empty message is the sign of success throughout, as MakeTestPki returns one.
    return error->empty();
}

std::string TlsTestPki::Text(const std::string& name) const {
    std::string text;
    ReadFile(Path(name), &text);
    return text;
}

} // namespace ztest
