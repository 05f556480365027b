/*
 * Runs a child program under one deadline that covers both collecting its output and waiting for
 * its exit, and reads back the files it leaves. RunChild forks, points the child's two output
 * streams at pipes, lets Drain empty them side by side, then polls for the exit and kills a child
 * that outlasts the limit. The file and folder readers give an empty result for a path that can't
 * be opened, so a missing report shows up as a failed comparison in the test. FunctionAt turns a
 * module offset into a function name through addr2line.
 */
#include "CrashTestSupport.h"

#include "ZTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace crashtest {

TempDir::TempDir() {
    char name[] = "/tmp/rzcrash-test-XXXXXX";
    // mkdtemp fills in the X's in place, hence the writable array. On failure path stays empty and
    // the destructor removes nothing.
    if (mkdtemp(name)) path = name;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

namespace {

long long NowMs() {
    timespec ts;
    // A monotonic clock keeps deadlines right when the system time is changed.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Reads both pipes until they close or the deadline passes.
bool Drain(int outFd, int errFd, std::string* out, std::string* err, long long deadline) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {out, err};
    int open = 2;
    // Both pipes are watched together: reading one to its end first could leave the child blocked
    // on the other once that pipe is full.
    while (open > 0) {
        long long left = deadline - NowMs();
        if (left <= 0) return false;
        if (poll(fds, 2, int(left)) < 0 && errno != EINTR) return false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                // poll skips negative descriptors, so a finished pipe can keep its slot and the
                // indexes of fds and sinks still match.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

} // namespace

ChildResult RunChild(const std::vector<std::string>& argv, int timeoutMs,
                     const std::vector<std::string>& env) {
    ChildResult r{false, 0, -1, "", ""};
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and unflushed stdio buffers
        // that fork copied from the parent.
        _exit(127);
    }
    // The parent must drop its write ends, or its reads would never meet the end of the streams.
    close(outPipe[1]);
    close(errPipe[1]);
    r.pid = pid;
    long long deadline = NowMs() + timeoutMs;
    bool drained = Drain(outPipe[0], errPipe[0], &r.out, &r.err, deadline);
    close(outPipe[0]);
    close(errPipe[0]);
    // Closed pipes don't prove that the child has ended, so the exit is polled up to the same
    // deadline. If Drain ran out of time, the loop is skipped.
    while (drained && NowMs() < deadline) {
        if (waitpid(pid, &r.status, WNOHANG) == pid) {
            r.finished = true;
            return r;
        }
        usleep(2000);
    }
    kill(pid, SIGKILL);
    // Reaps the killed child; finished stays false although status is now filled in.
    waitpid(pid, &r.status, 0);
    return r;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path, ec))
        names.push_back(e.path().filename().string());
    return names;
}

std::string FunctionAt(const std::string& module, unsigned long long offset) {
    char hex[32];
    snprintf(hex, sizeof hex, "0x%llx", offset);
    int rc = -1;
    std::string out = ztest::RunCommand("addr2line -f -C -e '" + module + "' " + hex, "", &rc);
    std::string name = out.substr(0, out.find('\n'));
    // Drop the trailing parameter list, brackets inside it included.
    int depth = 0;
    for (size_t i = name.size(); i-- > 0;) {
        if (name[i] == ')') ++depth;
        if (name[i] == '(' && --depth == 0) return name.substr(0, i);
        if (depth == 0) break;
    }
    return name;
}

} // namespace crashtest
