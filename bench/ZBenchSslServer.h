// A libssl TLS server on its own thread for the TLS benchmarks: it accepts
// on 127.0.0.1, completes the handshake and hands each connection to the
// given function, one connection at a time, until it is destroyed.
#pragma once

#include "ZBenchLoopback.h"

#include <atomic>
#include <functional>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

class ZBenchSslServer {
public:
    using Serve = std::function<void(SSL* ssl)>;

    // Takes over the context.
    ZBenchSslServer(SSL_CTX* ctx, Serve serve) : m_ctx(ctx), m_serve(std::move(serve)) {
        m_listener = ZBenchListenLoopback(&m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~ZBenchSslServer() {
        m_stop = true;
        m_thread.join();
        close(m_listener);
        SSL_CTX_free(m_ctx);
    }
    ZBenchSslServer(const ZBenchSslServer&) = delete;
    ZBenchSslServer& operator=(const ZBenchSslServer&) = delete;

    uint16_t Port() const { return m_port; }

private:
    void Run() {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) continue;
            int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            SSL* ssl = SSL_new(m_ctx);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) m_serve(ssl);
            SSL_free(ssl);
            close(fd);
            ERR_clear_error();
        }
    }

    SSL_CTX* m_ctx;
    Serve m_serve;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
