// One sync of a whole inbox over implicit TLS 1.3 against dovecot: 5,000
// generated messages of about 23 KB each. Ours: EMProtocol::SyncAccount
// with capacity 5,000 and nothing known (UID SEARCH, one UID FETCH per
// message, each parsed and scored). Peers: mbsync pulling the inbox into an
// empty Maildir, once with FSync no (its fastest, nothing flushed) and once
// with FSync yes (its files flushed, as ours are), each beside ours booking
// what it fetched into an empty store as the program does (each message's
// file written, the files flushed, the index saved); and python3's imaplib
// fetching "UID FETCH 1:* (BODY.PEEK[])" in a process kept running, beside
// ours keeping the messages in memory as it does. Emptying the Maildir or
// the store between runs is not timed. Wall time. Goal: ratio >= 1.0
// against mbsync (FSync no).
#include "EMAccount.h"
#include "EMJobFrame.h"
#include "EMMessage.h"
#include "EMProtoTrace.h"
#include "EMStore.h"
#include "EMSyncJob.h"
#include "ZTestDovecot.h"
#include "ZTestProcess.h"
#include "ZTestSupport.h"
#include "ZTestTrustme.h"

#include "ZBenchDovecot.h"
#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kMessages = 5000;

constexpr char kImaplib[] = R"py(
import imaplib, ssl, sys
port, ca = int(sys.argv[1]), sys.argv[2]
ctx = ssl.create_default_context(cafile=ca)
print("ready", flush=True)
for line in sys.stdin:
    m = imaplib.IMAP4_SSL("localhost", port, ssl_context=ctx)
    m.login("alice", "s3cret")
    m.select("INBOX")
    typ, data = m.uid("FETCH", "1:*", "(BODY.PEEK[])")
    n = sum(1 for d in data if isinstance(d, tuple))
    m.logout()
    print("done %d" % n, flush=True)
)py";

struct Setup {
    ztest::TrustmeCa ca;
    ztest::TestServer dovecot;
    ztest::Process imaplib;
    std::string mbsyncDir;
    bool ok = false;

    // Two configurations: "mbsyncrc" never flushes (its fastest),
    // "mbsyncrc-fsync" flushes what it stores, as ours does.
    bool WriteMbsyncConfig() {
        mbsyncDir = ztest::MakeTempDir("mbsync-bench");
        for (const char* fsync : {"no", "yes"}) {
            std::ofstream(mbsyncDir + (fsync[0] == 'n' ? "/mbsyncrc" : "/mbsyncrc-fsync"))
                << "FSync " << fsync << "\n\nIMAPAccount bench\nHost localhost\nPort "
                << dovecot.Port(1) << "\nUser alice\nPass s3cret\nSSLType IMAPS\nCertificateFile "
                << ca.CaFile() << "\n\nIMAPStore remote\nAccount bench\n\nMaildirStore local\nPath "
                << mbsyncDir << "/mail/\nInbox " << mbsyncDir
                << "/mail/INBOX\n\nChannel inbox\nFar :remote:\n"
                << "Near :local:\nPatterns INBOX\nCreate Near\nSync Pull\nSyncState *\n";
        }
        return true;
    }

    Setup() {
        std::string error;
        if (!StartBenchDovecot(&ca, &dovecot)) return;
        // About 23 KB each: headers and 300 lines of text.
        if (!SeedBenchInbox(&dovecot, kMessages, 300, "bench") || !WriteMbsyncConfig()) return;
        ztest::ProcessOptions p;
        p.argv = {"/usr/bin/python3", "-c", kImaplib, std::to_string(dovecot.Port(1)), ca.CaFile()};
        p.pipeStdin = p.pipeStdout = true;
        ok = imaplib.Start(p, &error) && imaplib.ReadUntil("ready", 10000) && Warm();
    }
    ~Setup() {
        if (!mbsyncDir.empty()) ztest::RemoveTree(mbsyncDir);
    }

    // A freshly seeded dovecot builds its index and cache on the first full
    // fetch: done once here, untimed, so no side pays it for the others.
    bool Warm() {
        std::string line;
        return imaplib.WriteAll("go\n") && imaplib.ReadLine(&line, 300000) &&
               line == "done " + std::to_string(kMessages);
    }
};

Setup& Shared() {
    // Destroyed at exit: its servers are stopped by pid and their folders removed.
    static Setup setup;
    return setup;
}

EMAccount Account(const Setup& setup) {
    EMAccount a;
    a.id = ZString::FromCString("acc-bench");
    a.email = ZString::FromCString("alice@mail.test");
    a.username = ZString::FromCString("alice");
    a.passwordOrToken = ZString::FromCString("s3cret");
    a.recvHost = ZString::FromCString("localhost");
    a.recvPort = uint16_t(setup.dovecot.Port(1));
    a.saslMech = kEMSaslLogin;
    return a;
}

// The job's sync of the whole inbox; with `store`, its messages booked
// there as the pump books a sync's (files, flush, index).
bool SyncOnce(const EMAccount& account, EMMessage* messages, ZBytes* raw, bool store,
              ZString* error) {
    EMSyncState syncState;
    syncState.rawMessages = raw;
    EMProtoTrace trace;
    int32_t count = 0;
    EMProtocol::RenewCancelToken(kEMJobSync);
    if (!EMProtocol::SyncAccount(account, nullptr, false, messages, kMessages, &count,
                                 store ? &trace : nullptr, error, nullptr, 0, nullptr,
                                 &syncState) ||
        count != kMessages)
        return false;
    return !store || EMStore::IngestSyncedMessages(account.id.CStr(), messages, count, trace, false,
                                                   raw, error) == kMessages;
}

void SyncOurs(benchmark::State& state, bool store) {
    Setup& setup = Shared();
    if (!setup.ok) return state.SkipWithError("no dovecot or python peer");
    EMAccount account = Account(setup);
    std::vector<EMMessage> messages(kMessages);
    std::vector<ZBytes> raw(kMessages);
    for (auto _ : state) {
        std::string root;
        if (store) {
            state.PauseTiming();
            root = ztest::MakeTempDir("sync-store");
            account.id.Clear(); // a new account of the empty store
            ZString id;
            if (!EMStore::Init(root.c_str()) || !EMStore::SaveAccount(account, &id))
                return state.SkipWithError("no store");
            account.id = id;
            state.ResumeTiming();
        }
        ZString error;
        bool ok = SyncOnce(account, messages.data(), raw.data(), store, &error);
        if (store) {
            state.PauseTiming();
            EMStore::Shutdown();
            ztest::RemoveTree(root);
            state.ResumeTiming();
        }
        if (!ok) return state.SkipWithError(error.IsEmpty() ? "short sync" : error.CStr());
    }
}

void SyncMbsync(benchmark::State& state, const char* config) {
    Setup& setup = Shared();
    if (!setup.ok) return state.SkipWithError("no dovecot or mbsync");
    std::string empty = "rm -rf " + setup.mbsyncDir + "/mail && mkdir " + setup.mbsyncDir + "/mail";
    std::string command = "mbsync -q -c " + setup.mbsyncDir + "/" + config + " inbox 2>&1";
    for (auto _ : state) {
        state.PauseTiming();
        int code = -1;
        ztest::RunCommand(empty, "", &code);
        state.ResumeTiming();
        std::string out = ztest::RunCommand(command, "", &code);
        if (code != 0) return state.SkipWithError(("mbsync: " + out).c_str());
    }
}

void SyncImaplib(benchmark::State& state) {
    Setup& setup = Shared();
    if (!setup.ok) return state.SkipWithError("no dovecot or python peer");
    for (auto _ : state) {
        std::string line;
        if (!setup.imaplib.WriteAll("go\n") || !setup.imaplib.ReadLine(&line, 300000) ||
            line != "done " + std::to_string(kMessages))
            return state.SkipWithError(("imaplib: " + line).c_str());
    }
}

// Each pair is measured side by side on the warmed server, the two pairs in
// opposite orders; ours runs once per peer.
BENCHMARK_CAPTURE(SyncMbsync, fastest, "mbsyncrc")
    ->Name("Sync5000-mbsync/peer")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SyncOurs, stored, true)
    ->Name("Sync5000-mbsync/ours")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SyncOurs, in_memory, false)
    ->Name("Sync5000-imaplib/ours")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SyncImaplib)
    ->Name("Sync5000-imaplib/peer")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SyncMbsync, flushed, "mbsyncrc-fsync")
    ->Name("Sync5000-mbsync-fsync/peer")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SyncOurs, stored, true)
    ->Name("Sync5000-mbsync-fsync/ours")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
