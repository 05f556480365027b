/*
 * Makes throwaway keys and certificates with the openssl command and loads private keys into
 * ZTlsPrivateKey for the TLS tests. MakeKeyAndCertificate writes the files; LoadPrivateKey has a
 * Python script print the key's numbers as hex words, which Put copies into the fields. Two
 * helpers read whole files and pick lines out of a key log.
 */
#include "ZTlsTestKeys.h"

#include "ZTestSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ztest {

namespace {

std::string KeyOption(const std::string& type) {
    if (type == "rsa") return "-newkey rsa:2048";
    if (type == "p256") return "-newkey ec -pkeyopt ec_paramgen_curve:P-256";
    if (type == "p384") return "-newkey ec -pkeyopt ec_paramgen_curve:P-384";
    if (type == "ed25519") return "-newkey ed25519";
    return "";
}

// Prints "type n e d" / "type priv x y" / "ed25519 seed pub" in hex.
const char kDumpKey[] = R"(
import sys
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa, ec, ed25519
k = serialization.load_pem_private_key(open(sys.argv[1], 'rb').read(), None)
def h(v, n): return v.to_bytes(n, 'big').hex()
if isinstance(k, rsa.RSAPrivateKey):
    p = k.private_numbers(); n = (p.public_numbers.n.bit_length() + 7) // 8
    print('rsa', h(p.public_numbers.n, n), h(p.public_numbers.e, 3), h(p.d, n))
elif isinstance(k, ec.EllipticCurvePrivateKey):
    p = k.private_numbers(); n = (k.curve.key_size + 7) // 8
    print('p%d' % k.curve.key_size, h(p.private_value, n), h(p.public_numbers.x, n), h(p.public_numbers.y, n))
else:
    raw = serialization.Encoding.Raw
    seed = k.private_bytes(raw, serialization.PrivateFormat.Raw, serialization.NoEncryption())
    print('ed25519', seed.hex(), k.public_key().public_bytes(raw, serialization.PublicFormat.Raw).hex())
)";

// Copies as many bytes as the hex holds, so `out` must have room for them. `length` is null for
// fields stored without a length.
void Put(const std::string& hex, uint8_t* out, int32_t* length) {
    std::vector<uint8_t> bytes = FromHex(hex);
    memcpy(out, bytes.data(), bytes.size());
    if (length) *length = int32_t(bytes.size());
}

} // namespace

bool MakeKeyAndCertificate(const std::string& dir, const std::string& name,
                           const std::string& type) {
    std::string base = dir + "/" + name;
    int code = 0;
    // Leaves .key, .crt, .der and .pub.pem files under `base`. The && chain stops at the first
    // failing command, so `code` is 0 only when all three succeeded.
    RunCommand("openssl req -x509 " + KeyOption(type) + " -nodes -subj /CN=localhost -days 2 " +
                   "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " + base +
                   ".key -out " + base + ".crt 2>&1 && openssl x509 -in " + base +
                   ".crt -outform DER -out " + base + ".der && openssl pkey -in " + base +
                   ".key -pubout -out " + base + ".pub.pem",
               "", &code);
    return code == 0;
}

bool LoadPrivateKey(const std::string& pemPath, ZTlsPrivateKey* out) {
    int code = 0;
    std::string script = std::string(kDumpKey);
    // The script arrives on standard input and $(cat) turns it into the -c argument, so its quotes
    // need no escaping.
    std::string text = RunCommand("python3 -c \"$(cat)\" " + pemPath, script, &code);
    if (code != 0) return false;
    std::istringstream in(text);
    // An ed25519 line has only three words, which leaves `c` empty.
    std::string type, a, b, c;
    in >> type >> a >> b >> c;
    // A failed command returns before this and leaves *out as it was; an unsupported type, such as
    // p521, returns false after the wipe.
    ZTlsPrivateKey::Wipe(out);
    if (type == "rsa") {
        out->keyType = ZTlsPrivateKey::kRsa;
        Put(a, out->rsaModulus, &out->rsaModulusLength);
        // The script pads the exponent to three bytes: 65537 arrives as 010001.
        Put(b, out->rsaPublicExponent, &out->rsaPublicExponentLength);
        Put(c, out->rsaPrivateExponent, &out->rsaPrivateExponentLength);
    } else if (type == "p256" || type == "p384") {
        out->keyType = type == "p256" ? ZTlsPrivateKey::kP256 : ZTlsPrivateKey::kP384;
        Put(a, out->ecPrivate, nullptr);
        // x followed by y without a point-format byte: 64 bytes for P-256, 96 for P-384.
        Put(b + c, out->ecPublic, nullptr);
    } else if (type == "ed25519") {
        out->keyType = ZTlsPrivateKey::kEd25519;
        // The key pair is the 32-byte seed followed by the 32-byte public key.
        Put(a + b, out->ed25519KeyPair, nullptr);
        Put(b, out->ed25519Public, nullptr);
    } else {
        return false;
    }
    return true;
}

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace ztest

namespace ztest {

// Keeps the lines that begin with `label`, in file order. This is a plain prefix test, so a label
// that begins a longer one matches both, and an empty label keeps every line.
std::string KeyLogLines(const std::string& path, const std::string& label) {
    std::string text, lines;
    ReadFile(path, &text);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(label, 0) == 0) lines += line + "\n";
    return lines;
}

} // namespace ztest
