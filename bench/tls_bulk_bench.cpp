// TLS 1.3 bulk transfer on loopback against a libssl client: 64 MiB each
// way per iteration over one connection, with AES-128-GCM and
// ChaCha20-Poly1305. Both clients talk to the same libssl server thread of
// this program. Each case runs twice: on the wall clock (throughput, MB/s)
// and on the client thread's CPU time (the server's work is not counted).
// Goal: ratio >= 0.8 for our Read and Write.
#include "ZBenchCoroutine.h"
#include "ZBenchLoopback.h"
#include "ZBenchRatio.h"
#include "ZBenchSslServer.h"
#include "ZEventLoop.h"
#include "ZScheduler.h"
#include "ZTlsConnection.h"

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t kBulk = 64 << 20; // bytes each way per iteration
constexpr int32_t kPiece = 1 << 20; // bytes per Write or SSL_write call
constexpr int32_t kReadBuffer = 64 << 10;
const uint16_t kSuites[] = {0x1301, 0x1303};
const char* const kSuiteNames[] = {"TLS_AES_128_GCM_SHA256", "TLS_CHACHA20_POLY1305_SHA256"};

// The server's context: TLS 1.3 with both suites and a self-signed P-256
// certificate made here.
SSL_CTX* ServerContext() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_ciphersuites(ctx, "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256");
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509_sign(x, key, EVP_sha256());
    SSL_CTX_use_certificate(ctx, x);
    SSL_CTX_use_PrivateKey(ctx, key);
    X509_free(x);
    EVP_PKEY_free(key);
    return ctx;
}

// Per connection, after the handshake, commands of one byte: 'w' reads
// kBulk bytes and answers 'k'; 'r' writes kBulk bytes.
void ServeCommands(SSL* ssl) {
    static std::vector<char> buffer(kPiece, 'b');
    char command = 0;
    while (SSL_read(ssl, &command, 1) == 1) {
        for (int64_t done = 0; done < kBulk;) {
            int n = command == 'w' ? SSL_read(ssl, buffer.data(), kPiece)
                                   : SSL_write(ssl, buffer.data(), kPiece);
            if (n <= 0) return;
            done += n;
        }
        if (command == 'w' && SSL_write(ssl, "k", 1) != 1) return;
    }
}

ZBenchSslServer* gServer = nullptr;

// One iteration's work over an established connection, through the
// client's write and read functions.
template <typename Write, typename Read>
bool Transfer(bool upload, Write write, Read read, std::vector<char>& buffer) {
    if (write(upload ? "w" : "r", 1) != 1) return false;
    if (upload) {
        for (int64_t done = 0; done < kBulk; done += kPiece)
            if (write(buffer.data(), kPiece) != kPiece) return false;
        char ack = 0;
        return read(&ack, 1) == 1 && ack == 'k';
    }
    for (int64_t done = 0; done < kBulk;) {
        int32_t n = read(buffer.data(), kReadBuffer);
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

void Run(benchmark::State& state, bool upload, bool ours) {
    uint16_t suite = kSuites[state.range(0)];
    std::vector<char> buffer(kPiece, 'a');
    if (ours) {
        ZBenchInCoroutine([&](ZEventLoop* loop) {
            ZTlsConnection c(loop);
            c.SetCipherSuites(&suite, 1);
            c.SetInsecure(true);
            if (!c.ConnectWithServerName("127.0.0.1", gServer->Port(), "localhost", 5000)) {
                state.SkipWithError("connect failed");
                return;
            }
            auto write = [&](const char* d, int32_t n) { return c.Write(d, n); };
            auto read = [&](char* d, int32_t n) { return c.Read(d, n, 10000); };
            for (auto _ : state)
                if (!Transfer(upload, write, read, buffer)) state.SkipWithError("transfer failed");
            c.Close();
        });
    } else {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
        SSL_CTX_set_ciphersuites(ctx, kSuiteNames[state.range(0)]);
        int fd = ZBenchConnectLoopback(gServer->Port());
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (fd < 0 || SSL_connect(ssl) != 1) {
            state.SkipWithError("connect failed");
        } else {
            auto write = [&](const char* d, int32_t n) { return SSL_write(ssl, d, n); };
            auto read = [&](char* d, int32_t n) { return SSL_read(ssl, d, n); };
            for (auto _ : state)
                if (!Transfer(upload, write, read, buffer)) state.SkipWithError("transfer failed");
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        close(fd);
        SSL_CTX_free(ctx);
    }
    state.SetBytesProcessed(state.iterations() * kBulk);
    state.SetLabel(kSuiteNames[state.range(0)]);
}

void BM_Write_ours(benchmark::State& state) {
    Run(state, true, true);
}
void BM_Write_peer(benchmark::State& state) {
    Run(state, true, false);
}
void BM_Read_ours(benchmark::State& state) {
    Run(state, false, true);
}
void BM_Read_peer(benchmark::State& state) {
    Run(state, false, false);
}

// Wall clock (throughput) and the client thread's CPU time.
#define ZBENCH_BULK(fn)                                                                            \
    BENCHMARK(fn)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);                   \
    BENCHMARK(fn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
ZBENCH_BULK(BM_Write_ours);
ZBENCH_BULK(BM_Write_peer);
ZBENCH_BULK(BM_Read_ours);
ZBENCH_BULK(BM_Read_peer);

} // namespace

int main(int argc, char** argv) {
    ZBenchSslServer server(ServerContext(), ServeCommands);
    gServer = &server;
    benchmark::Initialize(&argc, argv);
    ZRatioReporter reporter("_ours", "_peer");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    gServer = nullptr;
    return 0;
}
