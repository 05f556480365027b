// Shared by the network benchmarks: a loopback listener, and a body run
// as one coroutine on a fresh loop.
#pragma once

#include "ZEventLoop.h"
#include "ZScheduler.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>

// A listening socket on 127.0.0.1 at a free port (written to *port).
inline int ZBenchListen(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 128);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// Runs `body` as one coroutine (256 KiB stack) until it returns.
inline void ZBenchInCoroutine(const std::function<void(ZEventLoop*)>& body) {
    ZEventLoop loop;
    ZScheduler scheduler(&loop);
    struct Job {
        const std::function<void(ZEventLoop*)>* body;
        ZEventLoop* loop;
    } job{&body, &loop};
    scheduler.Spawn(
        [](void* arg) {
            auto* j = static_cast<Job*>(arg);
            (*j->body)(j->loop);
            j->loop->Stop();
        },
        &job, 256 * 1024);
    loop.Run();
}
