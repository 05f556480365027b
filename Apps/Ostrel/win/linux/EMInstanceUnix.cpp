// The instance lock and hand-off socket on flock and AF_UNIX.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "EMHandoffFrame.h"
#include "EMInstance.h"
#include "ZSysClock.h"

namespace {

constexpr int32_t kMaxPeers = 8;
constexpr uint64_t kPeerTimeoutMs = 5000;

// One accepted connection with its partly read frame. fd is -1 while the slot is free; since is
// the time of acceptance.
struct Peer {
    int fd = -1;
    uint64_t since = 0;
    EMHandoffFrameReader reader;
};

// Both descriptors are -1 while closed. A held lockFd with a listenFd of -1 is a valid state: the
// first instance, running without hand-off.
struct InstanceState {
    int lockFd = -1;
    int listenFd = -1;
    ZString socketPath;
    Peer peers[kMaxPeers];
};

InstanceState& Instance() {
    static InstanceState state;
    return state;
}

// An existing or new folder that only this user can enter.
bool PrivateFolder(const ZString& path) {
    if (mkdir(path.CStr(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info;
    // lstat judges the name itself, so a symbolic link to a folder is refused. The mode given to
    // mkdir says nothing about a folder that already existed, hence the owner and permission
    // tests.
    if (lstat(path.CStr(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

bool OwnedDir(const char* path) {
    struct stat info;
    return path != nullptr && path[0] == '/' && lstat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == getuid();
}

void Join(ZString& out, const char* folder, const char* name) {
    out = ZString::FromCString(folder);
    if (out.Length() == 0 || out.CStr()[out.Length() - 1] != '/') out.AppendChar('/');
    out.AppendCString(name);
}

bool SocketAddress(const char* folder, sockaddr_un* address) {
    ZString path;
    Join(path, folder, "instance.sock");
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // sun_path holds 108 bytes on Linux, so at most 107 are accepted and the zeroed rest ends the
    // string.
    if (path.Length() >= int32_t(sizeof address->sun_path)) return false;
    std::memcpy(address->sun_path, path.CStr(), size_t(path.Length()));
    return true;
}

void ClosePeer(Peer& peer) {
    if (peer.fd >= 0) close(peer.fd);
    peer.fd = -1;
    // A reader that is done or bad takes no more bytes, so the slot gets a fresh one.
    peer.reader = EMHandoffFrameReader();
}

bool SameUser(int fd) {
    ucred cred = {};
    socklen_t size = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == getuid();
}

void AcceptPeers() {
    InstanceState& s = Instance();
    for (;;) {
        int fd = accept4(s.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (!SameUser(fd)) {
            close(fd);
            continue;
        }
        Peer* slot = &s.peers[0];
        for (Peer& peer : s.peers) {
            // Picks the first free slot; with all 8 in use, the connection accepted longest ago is
            // dropped for the new one.
            if (peer.fd < 0 || peer.since < slot->since) slot = &peer;
            if (peer.fd < 0) break;
        }
        ClosePeer(*slot);
        slot->fd = fd;
        slot->since = ZSysMonotonicMs();
    }
}

void ReadPeer(Peer& peer, void (*deliver)(const ZString& text)) {
    uint8_t buffer[4096];
    for (;;) {
        ssize_t got = recv(peer.fd, buffer, sizeof buffer, 0);
        // No more bytes for now; the reader keeps what it has until the next EMInstanceServe.
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) break;
        if (got <= 0) {
            ClosePeer(peer); // ended or failed before a whole frame
            return;
        }
        EMHandoffFrameReader::Status status = peer.reader.Feed(buffer, int32_t(got));
        if (status == EMHandoffFrameReader::kBad) return ClosePeer(peer);
        if (status == EMHandoffFrameReader::kDone) {
            // The text is copied because ClosePeer resets the reader, and the slot is freed before
            // deliver runs so that the callback finds the state consistent.
            ZString text = peer.reader.Text();
            ClosePeer(peer);
            deliver(text);
            return;
        }
    }
    // The time runs from acceptance, not from the last byte, so a peer that keeps sending slowly
    // is dropped too once 5000 ms have passed.
    if (ZSysMonotonicMs() - peer.since > kPeerTimeoutMs) ClosePeer(peer);
}

} // namespace

bool EMInstanceFolder(ZString& out) {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (OwnedDir(runtime)) {
        Join(out, runtime, "ostrel");
        if (PrivateFolder(out)) return true;
    }
    const char* tmp = getenv("TMPDIR");
    if (tmp == nullptr || tmp[0] != '/') tmp = "/tmp";
    char name[64];
    snprintf(name, sizeof name, "ostrel-run-%u", unsigned(getuid()));
    Join(out, tmp, name);
    return PrivateFolder(out);
}

EMInstanceRole EMInstanceStart(const char* folder) {
    InstanceState& s = Instance();
    sockaddr_un address;
    ZString lockPath;
    Join(lockPath, folder, "instance.lock");
    if (!SocketAddress(folder, &address)) return kEMInstanceAlone;
    // O_CLOEXEC matters for the lock: a child program that inherited the descriptor would keep it
    // held after this process ends.
    int fd = open(lockPath.CStr(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return kEMInstanceAlone;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return errno == EWOULDBLOCK ? kEMInstanceSecond : kEMInstanceAlone;
    }
    s.lockFd = fd;
    // This needs the lock to be held; without it, the socket of a running instance could be
    // removed.
    unlink(address.sun_path); // a socket left by an instance that died
    s.listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The lock is kept although nothing listens, so a later launch still learns that it is not the
    // first; its send then fails.
    if (s.listenFd < 0) return kEMInstanceFirst;
    if (bind(s.listenFd, (sockaddr*)&address, sizeof address) != 0 || listen(s.listenFd, 8) != 0) {
        close(s.listenFd);
        s.listenFd = -1;
        return kEMInstanceFirst;
    }
    s.socketPath = ZString::FromCString(address.sun_path);
    return kEMInstanceFirst;
}

bool EMInstanceSend(const char* folder, const char* text) {
    sockaddr_un address;
    ZString frame;
    const char* payload = text != nullptr && text[0] != 0 ? text : kEMHandoffActivate;
    if (!SocketAddress(folder, &address) ||
        !EMHandoffFrameBuild(frame, payload, int32_t(std::strlen(payload))))
        return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    timeval timeout = {2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // The first instance takes its lock just before it listens.
    bool connected = false;
    // Up to 40 tries with 50 ms after each failure wait about 2 seconds in total.
    for (int attempt = 0; attempt < 40 && !connected; ++attempt) {
        connected = connect(fd, (sockaddr*)&address, sizeof address) == 0;
        if (!connected) usleep(50 * 1000);
    }
    bool sent = connected;
    // send may take part of the frame, so at advances by what was accepted. MSG_NOSIGNAL turns a
    // closed peer into an error instead of a SIGPIPE. Success means that the kernel took the
    // bytes, not that the text was delivered.
    for (int32_t at = 0; sent && at < frame.Length();) {
        ssize_t n = send(fd, frame.CStr() + at, size_t(frame.Length() - at), MSG_NOSIGNAL);
        sent = n > 0;
        at += sent ? int32_t(n) : 0;
    }
    close(fd);
    return sent;
}

void EMInstanceServe(void (*deliver)(const ZString& text)) {
    InstanceState& s = Instance();
    if (s.listenFd < 0) return;
    AcceptPeers();
    for (Peer& peer : s.peers) {
        if (peer.fd >= 0) ReadPeer(peer, deliver);
    }
}

void EMInstanceStop() {
    InstanceState& s = Instance();
    for (Peer& peer : s.peers)
        ClosePeer(peer);
    // The lock goes last: released earlier, it would let a new instance bind its socket just
    // before unlink removes it. The lock file itself stays on disk.
    if (s.listenFd >= 0) {
        unlink(s.socketPath.CStr());
        close(s.listenFd);
    }
    if (s.lockFd >= 0) close(s.lockFd);
    s.listenFd = s.lockFd = -1;
}
