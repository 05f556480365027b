// The farm as a program, for scripts/mail-farm: starts every server, writes
// the description to the path given, prints "ready" and keeps the servers
// until SIGTERM, SIGINT or SIGHUP; then stops them all by pid.
#include <csignal>
#include <cstdio>
#include <string>

#include "ZTestMailFarm.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DESCRIPTION-FILE\n", argv[0]);
        return 2;
    }
    ztest::MailFarm farm;
    std::string error;
    if (!farm.Start(&error)) {
        std::fprintf(stderr, "mail farm: %s\n", error.c_str());
        return 1;
    }
    // Blocked only now: children inherit the mask, and servers that cannot
    // be stopped by SIGTERM would each wait for SIGKILL. A request that
    // comes earlier ends this program, and the servers die with it.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGHUP);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    if (!farm.Info().Save(argv[1])) {
        std::fprintf(stderr, "mail farm: cannot write %s\n", argv[1]);
        return 1;
    }

    std::printf("ready\n");
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    farm.Stop();
    return 0;
}
