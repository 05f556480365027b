/*
 * Runs a program by fork and exec, talks to it through optional pipes and ends it within a time
 * limit. Start prepares the descriptors and argument arrays, forks, and keeps just the parent's
 * pipe ends. Running and Stop both reap the child and then set m_pid to -1, so a pid the system
 * may have reused is not signalled later. ReadLine keeps surplus bytes in m_pending for the next
 * call, and ReadUntil is built on it.
 */
#include "ZTestProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ztest {

namespace {

long long ProcessNowMs() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so deadlines computed from it
    // hold.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void ExecChild(const ProcessOptions& o, char** argv, char** envp, int in, int out,
                            uid_t uid, gid_t gid, bool drop, pid_t parent) {
    // The signal is requested before the parent is checked. A parent that died before the request
    // sends none, but then getppid no longer matches and the child leaves by itself.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127); // the test already ended
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    // Runs after the dup2 calls, whose sources are usually among these descriptors. A stray copy
    // of a pipe end would keep its reader from seeing the end of the stream.
    for (int fd = 3; fd < 1024; fd++)
        close(fd);
    if (!o.workDir.empty() && chdir(o.workDir.c_str()) != 0) _exit(126);
    // setuid comes last, because after it the process may no longer change its groups. The exit
    // codes tell the steps apart: 126 for the folder, 125 for the user, 127 for the exec.
    if (drop && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(125);
    execvpe(argv[0], argv, envp);
    _exit(127);
}

} // namespace

bool LookupUser(const std::string& name, uid_t* uid, gid_t* gid) {
    struct passwd pw, *found = nullptr;
    char buf[4096];
    // A missing user is not an error to getpwnam_r: it returns 0 and leaves found null, so both
    // are checked.
    if (getpwnam_r(name.c_str(), &pw, buf, sizeof buf, &found) != 0 || !found) return false;
    *uid = found->pw_uid;
    *gid = found->pw_gid;
    return true;
}

bool RunningAsRoot() {
    return geteuid() == 0;
}

bool Process::Start(const ProcessOptions& o, std::string* error) {
    // One object holds one child, so an earlier one is ended and its pipes closed first.
    Stop();
    // A child that exits while we still write to it must not end the tests.
    signal(SIGPIPE, SIG_IGN);
    if (o.argv.empty()) {
        *error = "no program";
        return false;
    }
    uid_t uid = 0;
    gid_t gid = 0;
    bool drop = RunningAsRoot() && !o.runAsUser.empty();
    if (drop && !LookupUser(o.runAsUser, &uid, &gid)) {
        *error = "no user " + o.runAsUser;
        return false;
    }
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    // Close-on-exec keeps these ends out of other programs the tests start. The copies dup2 makes
    // on 0, 1 and 2 do not carry the flag, so they survive the exec.
    if (o.pipeStdin && pipe2(inPipe, O_CLOEXEC) != 0) return false;
    if (o.pipeStdout && pipe2(outPipe, O_CLOEXEC) != 0) return false;
    int logFd = -1;
    if (!o.pipeStdout) {
        std::string path = o.logPath.empty() ? "/dev/null" : o.logPath;
        logFd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    // Built before the fork, since allocating memory in the child is not async-signal-safe. The
    // pointers refer to strings in o, which outlives their use.
    std::vector<char*> argv;
    for (const std::string& a : o.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; e++)
        envp.push_back(*e);
    for (const std::string& e : o.env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Taken before the fork, so the child can compare it with getppid.
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0)
        ExecChild(o, argv.data(), envp.data(), inPipe[0], o.pipeStdout ? outPipe[1] : logFd, uid,
                  gid, drop, parent);
    // The parent gives up the child's ends. If it kept the write end of the output pipe, ReadLine
    // would never see the end of the output.
    if (inPipe[0] >= 0) close(inPipe[0]);
    if (outPipe[1] >= 0) close(outPipe[1]);
    if (logFd >= 0) close(logFd);
    if (pid < 0) {
        if (inPipe[1] >= 0) close(inPipe[1]);
        if (outPipe[0] >= 0) close(outPipe[0]);
        *error = std::string("fork: ") + strerror(errno);
        return false;
    }
    m_pid = pid;
    m_stdin = inPipe[1];
    m_stdout = outPipe[0];
    m_pending.clear();
    m_status = -1;
    return true;
}

bool Process::Running() {
    if (m_pid <= 0) return false;
    int status;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    // 0 means the child still runs. Otherwise it is reaped here, and its status is kept for a
    // later Stop to return.
    if (r == 0) return true;
    if (r == m_pid) m_status = status;
    m_pid = -1;
    return false;
}

int Process::Stop(int graceMs) {
    // Many programs end by themselves at the end of their input, so that comes before the signal.
    CloseStdin();
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        long long deadline = ProcessNowMs() + graceMs;
        int status = 0;
        pid_t r = 0;
        // Polls every 10 ms, about 300 times with the default grace of 3000 ms.
        while ((r = waitpid(m_pid, &status, WNOHANG)) == 0 && ProcessNowMs() < deadline)
            usleep(10000);
        if (r == 0) {
            kill(m_pid, SIGKILL);
            // May block without a limit of its own, since SIGKILL cannot be caught or ignored.
            r = waitpid(m_pid, &status, 0);
        }
        if (r == m_pid) m_status = status;
        m_pid = -1;
    }
    if (m_stdout >= 0) close(m_stdout);
    m_stdout = -1;
    // This is the raw wait status, not the exit code: exit(1) gives 256, and death by SIGKILL
    // gives 9.
    return m_status;
}

bool Process::WriteAll(const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = write(m_stdin, data.data() + off, data.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A write may take only part of the data, so the next one resumes behind it.
        off += size_t(n);
    }
    return true;
}

void Process::CloseStdin() {
    if (m_stdin >= 0) close(m_stdin);
    m_stdin = -1;
}

// Buffered lines are served before the deadline is looked at, so they come even with a timeout of
// 0. After reading "a\nb\nc", two calls give "a" and "b"; "c" waits for its newline and is not
// handed out if the output ends first.
bool Process::ReadLine(std::string* line, int timeoutMs) {
    long long deadline = ProcessNowMs() + timeoutMs;
    for (;;) {
        size_t nl = m_pending.find('\n');
        if (nl != std::string::npos) {
            *line = m_pending.substr(0, nl);
            m_pending.erase(0, nl + 1);
            return true;
        }
        long long left = deadline - ProcessNowMs();
        if (m_stdout < 0 || left <= 0) return false;
        struct pollfd p = {m_stdout, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the deadline decides.
        if (poll(&p, 1, int(left)) <= 0) continue;
        char buf[4096];
        ssize_t n = read(m_stdout, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        m_pending.append(buf, size_t(n));
    }
}

bool Process::ReadUntil(const std::string& want, int timeoutMs, std::string* skipped) {
    // One deadline covers the whole search: each ReadLine gets only the time that is left, however
    // many lines come before the match.
    long long deadline = ProcessNowMs() + timeoutMs;
    std::string line;
    while (ReadLine(&line, int(deadline - ProcessNowMs()))) {
        if (line == want) return true;
        if (skipped) *skipped += line + "\n";
    }
    return false;
}

bool ForkedChildrenExitCleanly(int count, const std::function<int(int)>& child) {
    for (int i = 0; i < count; ++i) {
        pid_t pid = fork();
        if (pid < 0) return false;
        // _exit skips the exit handlers and stream buffers inherited from the test program, which
        // would otherwise run or print twice.
        if (pid == 0) _exit(child(i));
        // -1 does not count as a normal exit, so a child still running after 1000 waits of 10 ms
        // fails the check below.
        int status = -1;
        for (int waited = 0; waited < 1000; ++waited) {
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            usleep(10000);
        }
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return false;
        }
    }
    return true;
}

} // namespace ztest
