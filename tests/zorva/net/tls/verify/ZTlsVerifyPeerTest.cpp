// The server's authentication in real handshakes with the scripted peer:
// trust anchors of each kind, pins, host names, insecure mode, and a flight
// without Certificate and CertificateVerify.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"

#include "ZNetTestLoop.h"
#include "ZSocketAddress.h"
#include "ZTcpStream.h"
#include "ZTestSupport.h"
#include "ZTlsScriptedPeer.h"
#include "ZTlsTestClient.h"
#include "ZTlsTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace ztest;

// The bytes come back in a std::string, so a caller that passes data() and size() to
// AddTrustAnchor must keep that string alive across the call.
std::string VerifyPeerFile(const char* name) {
    std::string bytes;
    ReadFile(SourceDir() + "/tests/zorva/net/tls/data/peer/" + name, &bytes);
    return bytes;
}

// Builds the pin of a DER leaf with the openssl tool: the public key is taken out, written as DER,
// hashed with SHA-256 and base64-encoded. That gives an expected value that does not come from the
// code being tested.
std::string Pin(const char* leaf) {
    int code = 0;
    std::string out = RunCommand("openssl x509 -inform DER -in " + SourceDir() +
                                     "/tests/zorva/net/tls/data/peer/" + leaf +
                                     " -pubkey -noout | openssl pkey -pubin -outform DER | "
                                     "openssl dgst -sha256 -binary | base64",
                                 "", &code);
    // A SHA-256 digest has 32 bytes, which base64 turns into 44 characters; with the closing
    // newline that makes 45. The newline is cut off, and output of another length becomes an empty
    // string.
    return out.size() == 45 ? out.substr(0, 44) : "";
}

// One handshake: the peer's credential, the client's trust settings and the expected outcome. The
// state is 90 in the rows where a pin is set that the peer cannot meet, and 0 in the others.
struct VerifyRow {
    const char* name;
    bool p256;          // the peer's credential; else Ed25519
    const char* anchor; // a file for AddTrustAnchor, or null
    std::string pins;   // "" for none
    bool insecure, systemStore;
    const char* serverName;
    bool dropCertificate; // the flight has no Certificate and CertificateVerify
    bool passes;
    int32_t state; // after a failure
};

// Each row starts its own peer and its own connection, so no trust setting carries over from one
// row to the next. The row's settings go in before the hello, and the verdict and ResultState are
// compared after the loop has finished.
TEST(ZTlsVerifyPeer, Table) {
    std::string p256Pin = Pin("p256-leaf.der"), edPin = Pin("ed25519-leaf.der");
    // An empty pin means no pins in the table, so without this check "pins alone" would quietly
    // become the same case as "nothing to trust".
    ASSERT_FALSE(p256Pin.empty());
    // Most failing rows differ from a passing one in a single setting, which ties the failure to
    // that setting. "pin mismatch" keeps the correct anchor and host, so only the pin can refuse
    // it. The insecure rows show what that mode still demands: a matching pin when one is set, and
    // a flight that carries a certificate.
    const VerifyRow rows[] = {
        {"own anchor, P-256", true, "p256-root.der", "", false, false, "localhost", false, true, 0},
        {"own anchor, IP literal", true, "p256-root.der", "", false, false, "127.0.0.1", false,
         true, 0},
        {"own anchor, other host", true, "p256-root.der", "", false, false, "example.com", false,
         false, 0},
        {"Ed25519 root key", false, "ed25519-root.der", "", false, false, "localhost", false, true,
         0},
        {"Ed25519 root key, P-256 chain", true, "ed25519-root.der", "", false, false, "localhost",
         false, false, 0},
        {"system store does not know the root", true, nullptr, "", false, true, "localhost", false,
         false, 0},
        {"nothing to trust", true, nullptr, "", false, false, "localhost", false, false, 0},
        {"pins alone", true, nullptr, p256Pin, false, false, "localhost", false, true, 0},
        {"pin mismatch", true, "p256-root.der", edPin, false, false, "localhost", false, false, 90},
        {"insecure, other host", true, nullptr, "", true, true, "example.com", false, true, 0},
        {"insecure, pin mismatch", true, nullptr, edPin, true, true, "localhost", false, false, 90},
        {"insecure without certificate", false, nullptr, "", true, true, "localhost", true, false,
         0},
        {"pins without certificate", false, nullptr, p256Pin, true, true, "localhost", true, false,
         90},
    };
    for (const VerifyRow& row : rows) {
        SCOPED_TRACE(row.name);
        TlsPeerOptions options;
        if (row.p256) options.credential = TlsPeerCredential::P256();
        if (row.dropCertificate)
            options.editFlight = [](std::vector<TlsPeerMessage>& flight) {
                // The messages are removed before the peer sends its flight, so the client meets a
                // server that never authenticates itself, rather than one with a bad signature.
                flight.erase(std::remove_if(flight.begin(), flight.end(),
                                            [](const TlsPeerMessage& m) {
                                                // In TLS 1.3, handshake type 11 is Certificate and
                                                // 15 is CertificateVerify.
                                                return m.type == 11 || m.type == 15;
                                            }),
                             flight.end());
            };
        // A client that refuses the server does not complete its own flight, so the peer must not
        // be left reading for one.
        if (!row.passes) options.readClientFlight = false;
        TlsScriptedPeer peer;
        std::string log;
        ASSERT_TRUE(peer.Start({{TlsPeer::Handshake(options)}}, &log)) << log;
        NetLoop net;
        // Both results start at values the row does not expect. An ASSERT inside the lambda leaves
        // only the lambda, and the comparisons below then fail as well instead of passing by
        // accident.
        bool passed = !row.passes;
        int32_t state = -1;
        net.Run([&] {
            ZTcpStream* stream = ConnectLoopback(net.Loop(), peer.Port());
            ASSERT_NE(stream, nullptr);
            ZTlsConnection c(net.Loop());
            if (row.anchor) {
                std::string der = VerifyPeerFile(row.anchor);
                ASSERT_TRUE(c.AddTrustAnchor(reinterpret_cast<const uint8_t*>(der.data()),
                                             int32_t(der.size())));
            }
            c.SetPinnedPublicKeys(row.pins.c_str());
            c.SetInsecure(row.insecure);
            c.SetUseSystemTrustStore(row.systemStore);
            // The second step needs the keys and the stream of the first, so it runs only when the
            // hello succeeded. Both get the same server name.
            passed = ZTlsConnectionSeam::RunHello13(&c, stream, row.serverName, 5000) &&
                     ZTlsConnectionSeam::RunVerifiedFlights13(&c, row.serverName, 5000);
            // The state is read here because the connection is local to the lambda and is gone
            // once it returns.
            state = c.ResultState();
        });
        EXPECT_EQ(passed, row.passes);
        EXPECT_EQ(state, row.state);
        // Finish is called for failing rows too, but its result counts only when the handshake
        // should pass: a refusal ends the exchange before the peer's script is through.
        bool peerOk = peer.Finish(&log);
        if (row.passes) {
            EXPECT_TRUE(peerOk) << log;
        }
    }
}

} // namespace

namespace {

// Converts Unix seconds to Windows FILETIME, which counts 100 ns steps from 1601. The offset is
// the number of seconds between 1601 and 1970: 1704067200 becomes 13348540800 seconds, then
// 133485408000000000 steps. The sum is signed, so a time before 1601 must not be passed.
uint64_t FileTime(int64_t unixSeconds) {
    return uint64_t(unixSeconds + 11644473600ll) * 10000000ull;
}

// The leaf's validity edges on the checks' own clock: the first and last
// second of the period pass, one second outside fails, and insecure mode
// does not look at dates.
TEST(ZTlsVerifyPeer, ValidityEdgesOnAnInjectedClock) {
    const int64_t notBefore = 1704067200; // 2024-01-01 00:00:00, as openssl shows
    const int64_t notAfter = 4859740800;  // 2124-01-01 00:00:00
    // Both ends are inclusive: 1704067199 is refused and 1704067200 accepted, 4859740800 is
    // accepted and 4859740801 refused. The last row repeats the refused late time with the same
    // anchor, so only the insecure setting can explain its pass.
    struct {
        const char* name;
        int64_t at;
        bool insecure, passes;
    } rows[] = {
        {"one second early", notBefore - 1, false, false},
        {"first second", notBefore, false, true},
        {"last second", notAfter, false, true},
        {"one second late", notAfter + 1, false, false},
        {"late but insecure", notAfter + 1, true, true},
    };
    // This root and "localhost" pass in the table above, which leaves the date as the only reason
    // for a refusal here.
    std::string root = VerifyPeerFile("p256-root.der");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TlsPeerOptions options;
        options.credential = TlsPeerCredential::P256();
        options.readClientFlight = row.passes;
        TlsScriptedPeer peer;
        std::string log;
        ASSERT_TRUE(peer.Start({{TlsPeer::Handshake(options)}}, &log)) << log;
        NetLoop net;
        bool passed = !row.passes;
        net.Run([&] {
            ZTcpStream* stream = ConnectLoopback(net.Loop(), peer.Port());
            ASSERT_NE(stream, nullptr);
            ZTlsConnection c(net.Loop());
            ASSERT_TRUE(c.AddTrustAnchor(reinterpret_cast<const uint8_t*>(root.data()),
                                         int32_t(root.size())));
            c.SetInsecure(row.insecure);
            // The clock has to be set before the handshake, since the certificate is judged while
            // the flights run.
            ZTlsConnectionSeam::SetClock(&c, FileTime(row.at));
            passed = ZTlsConnectionSeam::RunHello13(&c, stream, "localhost", 5000) &&
                     ZTlsConnectionSeam::RunVerifiedFlights13(&c, "localhost", 5000);
        });
        EXPECT_EQ(passed, row.passes);
        peer.Finish(&log);
    }
}

} // namespace

namespace {

// A P-256 leaf that carries an Ed25519 SubjectPublicKeyInfo in an extension
// of its own, and a CertificateVerify signed with that Ed25519 key: the key
// is only ever the leaf's SubjectPublicKeyInfo, so even an insecure
// connection refuses the handshake; signed with the P-256 key it passes.
TEST(ZTlsVerifyPeer, Ed25519KeyHiddenInAnExtensionIsNotTheLeafKey) {
    // The same seed is used twice: the script derives the hidden public key from it, and the peer
    // later signs with it. If the two differed, the refusal would prove nothing.
    TlsBytes seed = SeededBytes(41, 32);
    // The script is passed to the shell between single quotes, so it must not contain one. It
    // prints the self-signed certificate and its private key as hex, separated by a space.
    const char* script = R"(
import sys, datetime
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, ed25519
seed = bytes.fromhex(sys.stdin.read().strip())
hidden = ed25519.Ed25519PrivateKey.from_private_bytes(seed).public_key().public_bytes(
    serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)
key = ec.generate_private_key(ec.SECP256R1())
name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "localhost")])
now = datetime.datetime.now(datetime.timezone.utc)
cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
        .public_key(key.public_key()).serial_number(1)
        .not_valid_before(now - datetime.timedelta(days=1))
        .not_valid_after(now + datetime.timedelta(days=1))
        .add_extension(x509.UnrecognizedExtension(
            x509.ObjectIdentifier("1.3.6.1.4.1.55555.1"), hidden), critical=False)
        .add_extension(x509.SubjectAlternativeName([x509.DNSName("localhost")]), critical=False)
        .sign(key, hashes.SHA256()))
print(cert.public_bytes(serialization.Encoding.DER).hex(),
      key.private_numbers().private_value.to_bytes(32, "big").hex())
)";
    int code = 0;
    std::string out =
        RunCommand("python3 -c '" + std::string(script) + "'", ToHex(seed) + "\n", &code);
    size_t space = out.find(' ');
    ASSERT_EQ(code, 0) << out;
    ASSERT_NE(space, std::string::npos) << out;
    // The private key is padded to 32 bytes, so it is always 64 hex digits; taking exactly 64 also
    // drops the newline.
    TlsBytes leaf = FromHex(out.substr(0, space)), p256 = FromHex(out.substr(space + 1, 64));
    // Both runs present the same certificate and differ only in the signing key and its scheme.
    // The passing run shows that the certificate itself, extension included, is acceptable.
    for (bool hiddenKey : {true, false}) {
        SCOPED_TRACE(hiddenKey ? "signed by the hidden Ed25519 key" : "signed by the leaf's key");
        TlsPeerOptions options;
        options.credential.chain = {leaf};
        // The scheme has to fit the signing key: 0x0807 is ed25519 and 0x0403 is
        // ecdsa_secp256r1_sha256.
        options.credential.scheme = hiddenKey ? 0x0807 : 0x0403;
        options.credential.privateKey = hiddenKey ? seed : p256;
        options.readClientFlight = !hiddenKey;
        TlsScriptedPeer peer;
        std::string log;
        ASSERT_TRUE(peer.Start({{TlsPeer::Handshake(options)}}, &log)) << log;
        NetLoop net;
        bool passed = hiddenKey;
        net.Run([&] {
            ZTcpStream* stream = ConnectLoopback(net.Loop(), peer.Port());
            ASSERT_NE(stream, nullptr);
            ZTlsConnection c(net.Loop());
            // No anchor knows this self-signed leaf, so trust is switched off and the signature is
            // left to decide the outcome.
            c.SetInsecure(true);
            passed = ZTlsConnectionSeam::RunHello13(&c, stream, "localhost", 5000) &&
                     ZTlsConnectionSeam::RunVerifiedFlights13(&c, "localhost", 5000);
        });
        EXPECT_EQ(passed, !hiddenKey);
        peer.Finish(&log);
    }
}

} // namespace
