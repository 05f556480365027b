// Client handshake CPU against libssl's client in the same program, both
// talking to one libssl server thread over loopback (the server's time is
// not ours): TLS 1.2 with ECDHE P-256 on RSA-2048 and P-256 certificates
// (goal: ratio >= 1.0), and TLS 1.3 with client authentication by P-256
// and RSA-2048 keys (goal >= 1.0 for P-256; RSA is reported, our key holds
// no CRT parts). Neither client checks the chain; both check the server's
// signature. Each iteration is a TCP connect and a whole handshake.
#include "ZBenchCoroutine.h"
#include "ZBenchRatio.h"
#include "ZBenchSslServer.h"
#include "ZEventLoop.h"
#include "ZScheduler.h"
#include "ZSocketAddress.h"
#include "ZTcpStream.h"
#include "ZTlsConnection.h"
#include "ZTlsPrivateKey.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Times whole client handshakes, TCP connect included, by ZTlsConnection and by libssl. CASES
// turns a server certificate, a version and an optional client key into a pair of benchmarks that
// run Ours and Peer; both start a server from ServerContext and load their keys before the timed
// loop. The key files come from Dir, whose first call runs the openssl tool for four self-signed
// pairs (server and client, RSA and P-256); later calls return the same folder. A failing command
// aborts the program, since the cases need these files.
std::string Dir() {
    static std::string dir = [] {
        char path[] = "/tmp/tls-bench-XXXXXX";
        // mkdtemp replaces the X characters in path itself, so path must be a writable array and
        // holds the real name only after the call.
        std::string made = mkdtemp(path) ? path : "/tmp";
        const char* kinds[][2] = {{"rsa", "-newkey rsa:2048"},
                                  {"p256", "-newkey ec -pkeyopt ec_paramgen_curve:P-256"}};
        for (auto& k : kinds)
            for (const char* role : {"server", "client"}) {
                std::string base = made + "/" + role + "-" + k[0];
                std::string cmd = std::string("openssl req -x509 ") + k[1] +
                                  " -nodes -subj /CN=localhost -days 2 -keyout " + base +
                                  ".key -out " + base + ".crt 2>/dev/null && openssl x509 -in " +
                                  base + ".crt -outform DER -out " + base + ".der";
                if (system(cmd.c_str()) != 0) abort();
            }
        return made;
    }();
    return dir;
}

// Returning 1 overrides a failed chain check: the client certificates are self-signed, so libssl's
// own verdict would end the handshake.
int AcceptAny(int, X509_STORE_CTX*) {
    return 1;
}

// A libssl server answering handshakes one after another; each connection
// is held until the client closes.
SSL_CTX* ServerContext(const std::string& cert, bool tls13, bool requireClientCert) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(ctx, tls13 ? TLS1_3_VERSION : TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, tls13 ? TLS1_3_VERSION : TLS1_2_VERSION);
    SSL_CTX_set1_groups_list(ctx, tls13 ? "X25519:P-256" : "P-256");
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(ctx, 0);
    std::string base = Dir() + "/server-" + cert;
    SSL_CTX_use_certificate_file(ctx, (base + ".crt").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx, (base + ".key").c_str(), SSL_FILETYPE_PEM);
    // A client that sends no certificate is refused, so a client-authentication case cannot pass
    // without the client's signature.
    if (requireClientCert)
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, AcceptAny);
    return ctx;
}

// Returns on the first byte, on close or on an error. Both clients send one byte after the
// handshake, so the read can end before they close.
void HoldUntilClose(SSL* ssl) {
    char byte;
    SSL_read(ssl, &byte, 1);
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes a key parameter big-endian into out, which must have room for it. With width 0 it takes
// as few bytes as the number needs: an exponent of 65537 gives 01 00 01 and length 3. With a width
// it is padded with zeros on the left, so a P-256 scalar that needs 31 bytes still fills 32.
// length may be null where the size is fixed.
void PutBn(EVP_PKEY* pkey, const char* name, uint8_t* out, int32_t* length, int32_t width) {
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(pkey, name, &bn);
    int32_t size = width > 0 ? width : BN_num_bytes(bn);
    BN_bn2binpad(bn, out, size);
    if (length) *length = size;
    // Allocated by the getter because bn was null; cleared as well as freed, since it may be a
    // private value.
    BN_clear_free(bn);
}

// The client key through libcrypto (the system has no key loader).
ZTlsPrivateKey LoadKey(const std::string& kind) {
    ZTlsPrivateKey key;
    FILE* f = fopen((Dir() + "/client-" + kind + ".key").c_str(), "r");
    EVP_PKEY* pkey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    fclose(f);
    if (kind == "rsa") {
        key.keyType = ZTlsPrivateKey::kRsa;
        PutBn(pkey, OSSL_PKEY_PARAM_RSA_N, key.rsaModulus, &key.rsaModulusLength, 0);
        PutBn(pkey, OSSL_PKEY_PARAM_RSA_E, key.rsaPublicExponent, &key.rsaPublicExponentLength, 0);
        // Padded to the modulus length (256 bytes for RSA-2048), so the modulus must be stored
        // first.
        PutBn(pkey, OSSL_PKEY_PARAM_RSA_D, key.rsaPrivateExponent, &key.rsaPrivateExponentLength,
              key.rsaModulusLength);
    } else {
        key.keyType = ZTlsPrivateKey::kP256;
        PutBn(pkey, OSSL_PKEY_PARAM_PRIV_KEY, key.ecPrivate, nullptr, 32);
        uint8_t point[65];
        size_t length = 0;
        EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point,
                                        sizeof point, &length);
        // The encoded point is 65 bytes, 04 then X then Y; the key takes the 64 bytes after the
        // 04.
        memcpy(key.ecPublic, point + 1, 64);
    }
    EVP_PKEY_free(pkey);
    return key;
}

// clientKey: "" for none, else the client certificate's kind.
void Ours(benchmark::State& state, const char* cert, bool tls13, const char* clientKey) {
    ZBenchSslServer server(ServerContext(cert, tls13, clientKey[0] != 0), HoldUntilClose);
    ZTlsPrivateKey key;
    std::vector<uint8_t> chain;
    if (clientKey[0]) {
        key = LoadKey(clientKey);
        chain = FileBytes(Dir() + "/client-" + clientKey + ".der");
    }
    ZBenchInCoroutine([&](ZEventLoop* loop) {
        ZSocketAddress to;
        ZSocketAddress::Parse(&to, "127.0.0.1", server.Port());
        for (auto _ : state) {
            // On the heap because StartTls takes the stream over, also when it fails; only a
            // failed connect leaves it to be deleted here.
            auto* stream = new ZTcpStream(loop);
            ZTlsConnection c(loop);
            c.SetInsecure(true);
            // The peer's group lists have no hybrid group, so ours offers none either, to keep the
            // key exchanges comparable.
            c.offerHybridShare = 0;
            if (clientKey[0]) c.SetClientCertificate(chain.data(), int32_t(chain.size()), key);
            if (!stream->ConnectAddress(to, 5000)) {
                delete stream;
                state.SkipWithError("connect failed");
                return;
            }
            if (!c.StartTls(stream, "localhost", 5000, !tls13)) { // frees the stream
                state.SkipWithError("handshake failed");
                return;
            }
            // The server answers its read, so it never waits on our close.
            c.Write("x", 1);
            c.Close();
        }
    });
    // Wiped only after the last iteration, because each connection with client authentication is
    // given the key. The early returns above leave just the lambda and still reach this line.
    ZTlsPrivateKey::Wipe(&key);
}

void Peer(benchmark::State& state, const char* cert, bool tls13, const char* clientKey) {
    ZBenchSslServer server(ServerContext(cert, tls13, clientKey[0] != 0), HoldUntilClose);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, tls13 ? TLS1_3_VERSION : TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, tls13 ? TLS1_3_VERSION : TLS1_2_VERSION);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    // This list governs TLS 1.2 and below; TLS 1.3 suites are set by a separate call, so those
    // cases keep libssl's default.
    if (!tls13)
        SSL_CTX_set_cipher_list(ctx, "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                     "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384");
    SSL_CTX_set1_groups_list(ctx, tls13 ? "X25519:P-256" : "P-256:P-384");
    if (clientKey[0]) {
        std::string base = Dir() + "/client-" + clientKey;
        SSL_CTX_use_certificate_file(ctx, (base + ".crt").c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx, (base + ".key").c_str(), SSL_FILETYPE_PEM);
    }
    for (auto _ : state) {
        int fd = ZBenchConnectLoopback(server.Port());
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        SSL_set_tlsext_host_name(ssl, "localhost");
        if (SSL_connect(ssl) != 1) {
            state.SkipWithError("peer handshake failed");
            SSL_free(ssl);
            close(fd);
            break;
        }
        SSL_write(ssl, "x", 1); // as ours does
        SSL_shutdown(ssl);
        SSL_free(ssl);
        // SSL_set_fd does not hand over the descriptor, so SSL_free leaves it open and it is
        // closed here.
        close(fd);
    }
    SSL_CTX_free(ctx);
}

// Defines and registers both sides of a case: the name Tls12_EcdheP256_P256 gives
// Tls12_EcdheP256_P256/ours and Tls12_EcdheP256_P256/peer.
#define CASES(name, cert, tls13, clientKey)                                                        \
    void BM_##name##_ours(benchmark::State& s) {                                                   \
        Ours(s, cert, tls13, clientKey);                                                           \
    }                                                                                              \
    void BM_##name##_peer(benchmark::State& s) {                                                   \
        Peer(s, cert, tls13, clientKey);                                                           \
    }                                                                                              \
    BENCHMARK(BM_##name##_ours)                                                                    \
        ->Name(#name "/ours")                                                                      \
        ->Unit(benchmark::kMicrosecond)                                                            \
        ->Apply(ZBenchMedianOfFive);                                                               \
    BENCHMARK(BM_##name##_peer)                                                                    \
        ->Name(#name "/peer")                                                                      \
        ->Unit(benchmark::kMicrosecond)                                                            \
        ->Apply(ZBenchMedianOfFive);

// The second argument is the server's certificate, the last one the client's key. Both ClientAuth
// cases keep a P-256 server certificate, so they differ only in the client's key.
CASES(Tls12_EcdheP256_Rsa2048, "rsa", false, "")
CASES(Tls12_EcdheP256_P256, "p256", false, "")
CASES(Tls13_ClientAuth_P256, "p256", true, "p256")
CASES(Tls13_ClientAuth_Rsa2048, "p256", true, "rsa")

} // namespace

ZBENCH_RATIO_MAIN()
