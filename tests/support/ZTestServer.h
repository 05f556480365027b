// The one way tests run a real server (dovecot, aiosmtpd, proxies ...):
//  - a fresh temporary folder holds its configuration, data and log;
//  - it listens on 127.0.0.1 at free ports chosen here, never fixed ones;
//  - Start returns once the first port accepts connections and the listener
//    is held by this server's own processes (not another agent's server
//    that happened to take the port; then it retries with new ports);
//  - when the tests run as root it runs as the given unprivileged user,
//    who then owns the folder; otherwise as the current user;
//  - Stop (also run by the destructor, so a failing test cleans up) stops it
//    by pid and removes the folder; it also dies with the test process.
//
// Texts in argv and in the files may hold placeholders: {dir} the folder,
// {port} or {port0}, {port1} ... the chosen ports, {user} and {group} the
// account the server runs as.
//
// Typical use, once per test suite:
//   ztest::ServerSpec spec;
//   spec.name = "smtp";
//   spec.argv = {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:{port}"};
//   ztest::TestServer server;
//   ASSERT_TRUE(server.Start(spec, &error)) << error;
//   ... connect to 127.0.0.1:server.Port() ...
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ZTestProcess.h"

namespace ztest {

struct ServerSpec {
    std::string name;                                       // in the folder name and errors
    std::vector<std::string> argv;                          // the server in the foreground
    std::vector<std::pair<std::string, std::string>> files; // path in the folder, contents
    std::vector<std::string> folders;                       // made in the folder first
    int portCount = 1;                                      // the first one is waited for
    std::string runAsUser;                                  // as root only; empty: stay root
    std::vector<std::string> env;                           // extra "NAME=value"
    int startTimeoutMs = 20000;
};

class TestServer {
public:
    TestServer() = default;
    ~TestServer() { Stop(); }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool Start(const ServerSpec& spec, std::string* error);
    void Stop();
    bool Running() { return m_process.Running(); }

    int Port(int index = 0) const { return index < int(m_ports.size()) ? m_ports[index] : 0; }
    const std::string& Dir() const { return m_dir; }
    // A path inside the folder.
    std::string Path(const std::string& relative) const { return m_dir + "/" + relative; }
    // What the server wrote to its standard output and error.
    std::string Log() const;
    // The text with the placeholders filled in.
    std::string Expand(const std::string& text) const;

private:
    bool StartOnce(const ServerSpec& spec, std::string* error, bool* retry);

    Process m_process;
    std::string m_dir;
    std::vector<int> m_ports;
    std::string m_user, m_group;
};

// Ports nobody listens on right now (bound to 127.0.0.1:0, then released).
std::vector<int> PickFreePorts(int count);
// True once something accepts on 127.0.0.1:port, checked until timeoutMs.
bool WaitForPort(int port, int timeoutMs);
// True when the listener on 127.0.0.1:port is held by pid or a descendant.
bool ListenerHeldBy(int pid, int port);
// A new empty folder under $TMPDIR (or /tmp), mode 0700; empty on failure.
std::string MakeTempDir(const std::string& name);
void RemoveTree(const std::string& path);

} // namespace ztest
