// Client CPU per full TLS 1.3 handshake against one libssl server (x25519,
// no tickets), ours (ZTlsConnection::ConnectWithServerName in a coroutine)
// against libssl's client (SSL_connect on a blocking socket). Both verify
// the chain to the same CA and the host name, then close. Leaves: P-256 and
// RSA-2048; ours with the hybrid share offered and without (libssl offers
// plain x25519 both times, which is what the server picks). The server
// runs on its own thread, so only the client's CPU time is counted.
#include "ZBenchCoroutine.h"
#include "ZBenchRatio.h"
#include "ZBenchSslServer.h"
#include "ZEventLoop.h"
#include "ZScheduler.h"
#include "ZTlsConnection.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <string>
#include <unistd.h>

namespace {

// A temporary folder removed at exit.
struct TempDir {
    std::string path;
    ~TempDir() {
        if (!path.empty()) system(("rm -rf '" + path + "'").c_str());
    }
};

// A CA with a P-256 and an RSA-2048 leaf for localhost, made once.
const std::string& Credentials() {
    static TempDir made;
    static std::string dir = [] {
        char path[] = "/tmp/tls-handshake-bench-XXXXXX";
        if (!mkdtemp(path)) return std::string();
        std::string d = made.path = path;
        std::string cmd =
            "cd " + d +
            " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
            " -subj /CN=BenchCA -days 2 -keyout ca.key -out ca.pem"
            " && printf 'subjectAltName=DNS:localhost\\nextendedKeyUsage=serverAuth\\n' > ext"
            " && for k in p256:'ec -pkeyopt ec_paramgen_curve:P-256' rsa:'rsa:2048'; do"
            "   n=${k%%:*}; openssl req -newkey ${k#*:} -nodes -subj /CN=localhost"
            "     -keyout $n.key -out $n.csr"
            "   && openssl x509 -req -in $n.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
            "     -days 2 -extfile ext -out $n.pem && cat $n.pem ca.pem > $n-chain.pem || exit 1;"
            " done >/dev/null 2>&1";
        return system(cmd.c_str()) == 0 ? d : std::string();
    }();
    return dir;
}

// The libssl server's context for one leaf; null when it cannot be set up.
SSL_CTX* ServerContext(const std::string& leaf) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set1_groups_list(ctx, "X25519:P-256");
    SSL_CTX_set_num_tickets(ctx, 0);
    std::string dir = Credentials();
    bool ok =
        SSL_CTX_use_certificate_chain_file(ctx, (dir + "/" + leaf + "-chain.pem").c_str()) == 1 &&
        SSL_CTX_use_PrivateKey_file(ctx, (dir + "/" + leaf + ".key").c_str(), SSL_FILETYPE_PEM) ==
            1;
    if (!ok) SSL_CTX_free(ctx);
    return ok ? ctx : nullptr;
}

// The libssl server: handshakes and reads until the client closes.
class Server {
public:
    explicit Server(const std::string& leaf) {
        SSL_CTX* ctx = ServerContext(leaf);
        if (!ctx) return;
        m_server = new ZBenchSslServer(ctx, [](SSL* ssl) {
            char buffer[256];
            while (SSL_read(ssl, buffer, sizeof buffer) > 0) {
            }
        });
        port = m_server->Port();
    }
    ~Server() { delete m_server; }
    bool Ok() const { return m_server && port != 0; }

    uint16_t port = 0;

private:
    ZBenchSslServer* m_server = nullptr;
};

std::string ReadAll(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

void Ours(benchmark::State& state, const char* leaf, bool hybrid) {
    Server server(leaf);
    std::string ca = ReadAll(Credentials() + "/ca.pem");
    if (!server.Ok() || ca.empty()) return state.SkipWithError("no server");
    ZBenchInCoroutine([&](ZEventLoop* loop) {
        for (auto _ : state) {
            ZTlsConnection c(loop);
            c.offerHybridShare = hybrid ? 1 : 0;
            c.SetUseSystemTrustStore(false);
            // Untimed, as libssl's client loads the CA into its context once
            // before its loop; a connection of ours keeps its own store.
            state.PauseTiming();
            c.AddTrustAnchor(reinterpret_cast<const uint8_t*>(ca.data()), int32_t(ca.size()));
            state.ResumeTiming();
            if (!c.ConnectWithServerName("127.0.0.1", server.port, "localhost", 5000))
                return state.SkipWithError("handshake failed");
            c.Close();
        }
    });
}

void Peer(benchmark::State& state, const char* leaf) {
    Server server(leaf);
    if (!server.Ok()) return state.SkipWithError("no server");
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set1_groups_list(ctx, "X25519:P-256");
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_load_verify_locations(ctx, (Credentials() + "/ca.pem").c_str(), nullptr);
    for (auto _ : state) {
        int fd = ZBenchConnectLoopback(server.port);
        SSL* ssl = SSL_new(ctx);
        SSL_set1_host(ssl, "localhost");
        SSL_set_tlsext_host_name(ssl, "localhost");
        SSL_set_fd(ssl, fd);
        bool ok = fd >= 0 && SSL_connect(ssl) == 1;
        if (ok) SSL_shutdown(ssl);
        SSL_free(ssl);
        close(fd);
        if (!ok) {
            state.SkipWithError("libssl handshake failed");
            break;
        }
    }
    SSL_CTX_free(ctx);
}

// Pairs: Handshake/ours/<leaf> with Handshake/peer/<leaf> (hybrid offered),
// Handshake/ours-x25519/<leaf> with Handshake/peer-x25519/<leaf>.
const bool registered = [] {
    for (const char* leaf : {"p256", "rsa"}) {
        std::string l = leaf;
        benchmark::RegisterBenchmark(("Handshake/ours/" + l).c_str(), Ours, leaf, true);
        benchmark::RegisterBenchmark(("Handshake/peer/" + l).c_str(), Peer, leaf);
        benchmark::RegisterBenchmark(("Handshake/ours-x25519/" + l).c_str(), Ours, leaf, false);
        benchmark::RegisterBenchmark(("Handshake/peer-x25519/" + l).c_str(), Peer, leaf);
    }
    return true;
}();

} // namespace

ZBENCH_RATIO_MAIN()
