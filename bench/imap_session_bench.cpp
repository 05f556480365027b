// 200 whole IMAP sessions against dovecot over implicit TLS 1.3: connect,
// handshake with certificate verification, greeting, LOGIN, ID, LOGOUT.
// Ours: EMProtocol::OpenImapChannel in an account job per session. Peer:
// python3's imaplib (IMAP4_SSL, login, ID, logout) in a python process kept
// running between iterations, so its start-up is not counted. Wall time.
// Goal: ratio >= 1.0.
#include "EMAccount.h"
#include "EMImapOpen.h"
#include "EMJobFrame.h"
#include "EMMailChannel.h"
#include "ZIMAPClient.h"
#include "ZTestDovecot.h"
#include "ZTestProcess.h"
#include "ZTestTrustme.h"

#include "ZBenchDovecot.h"
#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace {

// Times batches of 200 mail sessions, run one after another, against a local server shared by both
// sides. Shared starts the server and the Python peer on first use, and both benchmarks give up if
// that failed. Our side runs OneSession as a job for each session, while the peer gets one line on
// its input for the whole batch and answers when the batch is done.
constexpr int kSessions = 200;

// The script prints "ready" once its imports and TLS context are done, then reads a session count
// per input line and prints "done" after each batch. The flushes matter: output to a pipe is
// buffered, and the waiting side would otherwise not see the words.
constexpr char kPeer[] = R"(
import imaplib, ssl, sys
port, ca = int(sys.argv[1]), sys.argv[2]
ctx = ssl.create_default_context(cafile=ca)
ctx.minimum_version = ssl.TLSVersion.TLSv1_3
print("ready", flush=True)
for line in sys.stdin:
    for _ in range(int(line)):
        m = imaplib.IMAP4_SSL("localhost", port, ssl_context=ctx)
        m.login("alice", "s3cret")
        m.xatom("ID", '("name" "bench")')
        m.logout()
    print("done", flush=True)
)";

// Members are destroyed in reverse order, so the peer goes first and the certificate authority
// last.
struct Setup {
    ztest::TrustmeCa ca;
    ztest::TestServer dovecot;
    ztest::Process peer;
    bool ok = false;

    Setup() {
        std::string error;
        if (!StartBenchDovecot(&ca, &dovecot)) return;
        ztest::ProcessOptions p;
        p.argv = {"/usr/bin/python3", "-c", kPeer, std::to_string(dovecot.Port(1)), ca.CaFile()};
        p.pipeStdin = p.pipeStdout = true;
        // Waiting for "ready" here keeps the interpreter's start-up out of the first timed batch.
        ok = peer.Start(p, &error) && peer.ReadUntil("ready", 10000);
    }
};

Setup& Shared() {
    // Destroyed at exit: its servers are stopped by pid and their folders removed.
    static Setup setup;
    return setup;
}

struct Session {
    const EMAccount* account;
    bool ok;
};

void OneSession(EMJobContext* context) {
    Session* s = static_cast<Session*>(context->job);
    EMMailChannel channel(context->loop);
    ZIMAPClient engine;
    ZString transcript, error;
    s->ok = EMProtocol::OpenImapChannel(channel, engine, *s->account, transcript, &error);
    ZBytes logout = engine.Logout();
    // Logout is sent only on a session that opened, and the session then counts as good only if
    // the reply reads as kOk.
    if (s->ok && channel.WriteAll(logout, 10000))
        s->ok = channel.ReadImapReply(engine, transcript, 8000, true) == ZIMAPClient::kOk;
}

void SessionsOurs(benchmark::State& state) {
    Setup& setup = Shared();
    if (!setup.ok) return state.SkipWithError("no dovecot or python peer");
    EMAccount account;
    account.id = ZString::FromCString("acc-bench");
    account.username = ZString::FromCString("alice");
    account.passwordOrToken = ZString::FromCString("s3cret");
    account.recvHost = ZString::FromCString("localhost");
    account.recvPort = uint16_t(setup.dovecot.Port(1));
    account.saslMech = kEMSaslLogin;
    for (auto _ : state) {
        for (int i = 0; i < kSessions; i++) {
            // The flag starts false, so a job that never reaches OneSession counts as a failure.
            // Both objects are on the stack and the flag is read right after RunJob, so the job
            // must be finished when that call returns.
            Session s = {&account, false};
            EMJobContext context;
            context.job = &s;
            EMProtocol::RunJob(kEMJobSync, &context, OneSession, nullptr, nullptr);
            if (!s.ok) return state.SkipWithError("session failed");
        }
    }
}

void SessionsPeer(benchmark::State& state) {
    Setup& setup = Shared();
    if (!setup.ok) return state.SkipWithError("no dovecot or python peer");
    for (auto _ : state) {
        if (!setup.peer.WriteAll(std::to_string(kSessions) + "\n") ||
            !setup.peer.ReadUntil("done", 120000))
            return state.SkipWithError("imaplib failed");
    }
}

// Real time is needed because the peer works in another process, whose CPU time would not appear
// in this one's.
BENCHMARK(SessionsOurs)->Name("Sessions200/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SessionsPeer)->Name("Sessions200/peer")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
