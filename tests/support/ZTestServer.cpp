/*
 * Launches a real server program for a test and confirms, through /proc, that the port which
 * answers belongs to it. Start makes up to three attempts with StartOnce, which picks the account,
 * folder and ports, expands the placeholders that depend on them, launches the process and polls
 * its first port. ListenerHeldBy then matches the listening socket's inode against the descriptors
 * open in the server's process tree. Stop clears the process, folder and ports, which readies the
 * object for another attempt.
 */
#include "ZTestServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ztest {

namespace {

long long ServerNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Resumes after the inserted text, so a replacement that contains the placeholder isn't expanded
// again. The from text must not be empty, as that matches everywhere.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// nftw passes no user data to its callback, so StartOnce leaves the ids for ChownEntry here.
uid_t gChownUid;
gid_t gChownGid;
int ChownEntry(const char* path, const struct stat*, int, struct FTW*) {
    return lchown(path, gChownUid, gChownGid);
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

// Parent pid from /proc/<pid>/stat, or -1.
int ParentOf(int pid) {
    // Plain reads: a process that exits meanwhile makes the read fail
    // (ESRCH), which the stream iterators would throw out of.
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return -1;
    char buffer[1024];
    size_t n = fread(buffer, 1, sizeof buffer - 1, f);
    fclose(f);
    std::string text(buffer, n);
    // The process name may itself hold spaces or parentheses, so parsing starts after the last
    // one: "42 (a) b) S 7" leaves "S 7", state S and parent 7.
    size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size()) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    int ppid = -1;
    rest >> state >> ppid;
    return ppid;
}

// Repeats the scan until a pass adds nothing, since a grandchild may be listed before its parent.
// With root 10, 11 under 10 and 12 under 11, meeting 12 first leaves it for the second pass.
std::set<int> ProcessTree(int root) {
    std::set<int> tree = {root};
    bool grew = true;
    while (grew) {
        grew = false;
        DIR* d = opendir("/proc");
        if (!d) break;
        while (dirent* e = readdir(d)) {
            int pid = atoi(e->d_name);
            if (pid <= 0 || tree.count(pid)) continue;
            if (tree.count(ParentOf(pid))) {
                tree.insert(pid);
                grew = true;
            }
        }
        closedir(d);
    }
    return tree;
}

// Socket inodes listening on port at 127.0.0.1 or any address.
std::set<std::string> ListenerInodes(int port) {
    std::set<std::string> inodes;
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);
    char want1[32], want2[32];
    // The address is printed as a hex word in host byte order, here little-endian; the port is
    // plain hex, such as 1F90 for 8080.
    snprintf(want1, sizeof want1, "0100007F:%04X", port);
    snprintf(want2, sizeof want2, "00000000:%04X", port);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
        f >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
        // State 0A is TCP listen. The inode is stored in the form that a link in /proc/<pid>/fd
        // shows.
        if (state == "0A" && (local == want1 || local == want2))
            inodes.insert("socket:[" + inode + "]");
    }
    return inodes;
}

} // namespace

// Keeps each socket open until the last port is known, so the kernel can't give the same port
// twice in one call. On failure fewer ports come back, which StartOnce checks.
std::vector<int> PickFreePorts(int count) {
    std::vector<int> fds, ports;
    for (int i = 0; i < count; i++) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            if (fd >= 0) close(fd);
            break;
        }
        fds.push_back(fd);
        ports.push_back(ntohs(a.sin_port));
    }
    for (int fd : fds)
        close(fd);
    return ports;
}

// Tries at least once, even with a zero time-out. A success is a real connection, closed at once,
// which the server sees.
bool WaitForPort(int port, int timeoutMs) {
    long long deadline = ServerNowMs() + timeoutMs;
    do {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (fd >= 0) close(fd);
        if (ok) return true;
        usleep(20000);
    } while (ServerNowMs() < deadline);
    return false;
}

bool ListenerHeldBy(int pid, int port) {
    std::set<std::string> inodes = ListenerInodes(port);
    if (inodes.empty()) return false;
    for (int p : ProcessTree(pid)) {
        std::string fdDir = "/proc/" + std::to_string(p) + "/fd";
        DIR* d = opendir(fdDir.c_str());
        if (!d) continue;
        bool found = false;
        while (dirent* e = readdir(d)) {
            char target[256];
            ssize_t n = readlink((fdDir + "/" + e->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = 0;
            if (inodes.count(target)) found = true;
        }
        closedir(d);
        if (found) return true;
    }
    return false;
}

std::string MakeTempDir(const std::string& name) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ztest-" + name + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

void RemoveTree(const std::string& path) {
    // FTW_DEPTH visits contents before their folder, as remove needs an empty one; FTW_PHYS
    // doesn't follow links out of the tree.
    if (!path.empty()) nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TestServer::Expand(const std::string& text) const {
    std::string out = text;
    ReplaceAll(out, "{dir}", m_dir);
    // An index past the chosen ports stays in the text unchanged.
    for (size_t i = 0; i < m_ports.size(); i++)
        ReplaceAll(out, "{port" + std::to_string(i) + "}", std::to_string(m_ports[i]));
    if (!m_ports.empty()) ReplaceAll(out, "{port}", std::to_string(m_ports[0]));
    ReplaceAll(out, "{user}", m_user);
    ReplaceAll(out, "{group}", m_group);
    return out;
}

std::string TestServer::Log() const {
    std::ifstream in(m_dir + "/server.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool TestServer::Start(const ServerSpec& spec, std::string* error) {
    // A port can be taken by another agent's server between picking and
    // binding: then the start fails or the listener is not ours; try again.
    for (int attempt = 0; attempt < 3; attempt++) {
        bool retry = false;
        if (StartOnce(spec, error, &retry)) return true;
        // The folder goes here, but the error text keeps the copy of the log that StartOnce put in
        // it.
        Stop();
        if (!retry) return false;
    }
    return false;
}

// Sets retry only for an early exit or a port held by another process, which new ports may cure.
// Other failures, the time-out included, end Start.
bool TestServer::StartOnce(const ServerSpec& spec, std::string* error, bool* retry) {
    uid_t uid = geteuid();
    gid_t gid = getegid();
    bool drop = RunningAsRoot() && !spec.runAsUser.empty();
    if (drop && !LookupUser(spec.runAsUser, &uid, &gid)) {
        *error = "no user " + spec.runAsUser + " for " + spec.name;
        return false;
    }
    // An id without an account entry is used as a number in place of the name.
    struct passwd* pw = getpwuid(uid);
    struct group* gr = getgrgid(gid);
    m_user = pw ? pw->pw_name : std::to_string(uid);
    m_group = gr ? gr->gr_name : std::to_string(gid);
    m_dir = MakeTempDir(spec.name);
    m_ports = PickFreePorts(spec.portCount);
    if (m_dir.empty() || int(m_ports.size()) != spec.portCount) {
        *error = "no temporary folder or free port for " + spec.name;
        return false;
    }
    // mkdir makes one level, so a parent must be listed before its children. Files follow, since
    // writing one doesn't create its folder.
    for (const std::string& f : spec.folders)
        mkdir(Path(Expand(f)).c_str(), 0700);
    for (const auto& [path, text] : spec.files) {
        if (!WriteText(Path(Expand(path)), Expand(text))) {
            *error = "cannot write " + path;
            return false;
        }
    }
    WriteText(Path("server.log"), ""); // owned by the server's user below, so it may reopen it
    // Runs after the last file is made, so that the server's user owns them too.
    if (drop) {
        gChownUid = uid;
        gChownGid = gid;
        nftw(m_dir.c_str(), ChownEntry, 16, FTW_PHYS);
    }
    ProcessOptions o;
    for (const std::string& a : spec.argv)
        o.argv.push_back(Expand(a));
    o.workDir = m_dir;
    o.runAsUser = drop ? spec.runAsUser : "";
    o.logPath = Path("server.log");
    o.env = spec.env;
    if (!m_process.Start(o, error)) return false;
    long long deadline = ServerNowMs() + spec.startTimeoutMs;
    while (ServerNowMs() < deadline) {
        // Checked on each round, so an early exit is reported with its log and not as a time-out.
        if (!m_process.Running()) {
            *error = spec.name + " exited at start:\n" + Log();
            *retry = true;
            return false;
        }
        // The short wait lets the loop get back to the Running check. portCount must be at least
        // 1, as the first port is read here.
        if (WaitForPort(m_ports[0], 50)) {
            if (ListenerHeldBy(m_process.Pid(), m_ports[0])) return true;
            *error =
                spec.name + ": port " + std::to_string(m_ports[0]) + " is held by another process";
            *retry = true;
            return false;
        }
    }
    *error = spec.name + " did not accept connections in time:\n" + Log();
    return false;
}

// The process is stopped before its folder is removed, so it isn't using the files meanwhile.
// After this, Port gives 0 and Log has no file to read.
void TestServer::Stop() {
    m_process.Stop();
    RemoveTree(m_dir);
    m_dir.clear();
    m_ports.clear();
}

} // namespace ztest
