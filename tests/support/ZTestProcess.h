// A child process for tests: started from an argument list (no shell),
// optionally with pipes to its standard input and output, optionally as
// another user when the tests run as root. It dies with the test process
// (parent-death signal) and is stopped by its pid: SIGTERM, then SIGKILL
// after a grace period. The destructor stops it, so a failing test never
// leaves it running.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ztest {

struct ProcessOptions {
    std::vector<std::string> argv; // argv[0] is looked up in PATH
    std::string workDir;           // empty: the current folder
    std::string runAsUser;         // used only when running as root; empty: stay
    bool pipeStdin = false;        // WriteAll / CloseStdin
    bool pipeStdout = false;       // ReadLine (standard error goes there too)
    std::string logPath;           // without pipeStdout: stdout+stderr go here (empty: /dev/null)
    std::vector<std::string> env;  // extra "NAME=value" entries
};

class Process {
public:
    Process() = default;
    ~Process() { Stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Start(const ProcessOptions& options, std::string* error);
    // SIGTERM, up to graceMs for the exit, then SIGKILL. Returns the exit
    // status as waitpid gives it (-1 when nothing ran).
    int Stop(int graceMs = 3000);
    bool Running();
    pid_t Pid() const { return m_pid; }

    bool WriteAll(const std::string& data);
    void CloseStdin();
    // One line without its "\n"; false at end of output or after timeoutMs.
    bool ReadLine(std::string* line, int timeoutMs);
    // Reads lines until one equals `line`; the lines before it go to *skipped.
    bool ReadUntil(const std::string& line, int timeoutMs, std::string* skipped = nullptr);

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_pending; // bytes read past the last line handed out
    int m_status = -1;
};

// Forks `count` children one after another (the caller's other threads keep
// running meanwhile); child i runs child(i) and exits with its result. True
// when every child exited with 0 within 10 s; a longer wait means a
// deadlock, not a slow machine, and the child is killed. Stops at the first
// failure.
bool ForkedChildrenExitCleanly(int count, const std::function<int(int)>& child);

// uid and gid of a user; false when there is none.
bool LookupUser(const std::string& name, uid_t* uid, gid_t* gid);
bool RunningAsRoot();

} // namespace ztest
