// Mirroring a large inbox the way the page does it: a dovecot INBOX of
// 20,000 generated messages (about 4 KB each) over implicit TLS 1.3, pulled
// by repeated "em.syncAccount" requests with maxFetch 100 through the
// bridge (the handler's known-UID list, the job thread, the pump's ingest,
// index save and bootstrap answer), until 3,000 messages are held
// (OSTREL_MIRROR_MESSAGES changes that). Peer: python3's imaplib on one
// connection fetching the same newest messages in batches of 100 by UID,
// each written to its own file and one line per message appended to an
// index file, each batch made durable as the store makes a sync's. Wall
// time; the job thread is waited for on a condition variable, so the wait
// takes no core from it. Goal: ratio >= 1.0. Before the timed cases it
// prints where one sync's time goes, at the start and at the end of a
// mirror.
#include "EMAccount.h"
#include "EMAccountCommands.h"
#include "EMBridge.h"
#include "EMImapOpen.h"
#include "EMJobFrame.h"
#include "EMJobLaunch.h"
#include "EMMailChannel.h"
#include "EMStore.h"
#include "EMStoreSync.h"
#include "EMSyncJob.h"
#include "ZIMAPClient.h"
#include "ZRecordingWebBackend.h"
#include "ZTestDovecot.h"
#include "ZTestProcess.h"
#include "ZTestSupport.h"
#include "ZTestTrustme.h"
#include "ZThread.h"
#include "ZWebView.h"

#include "ZBenchDovecot.h"
#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int kInbox = 20000;

int64_t MirrorNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
constexpr int kBatch = 100;

int MirrorTarget() {
    const char* text = getenv("OSTREL_MIRROR_MESSAGES");
    int n = text ? atoi(text) : 3000;
    return n < kBatch ? kBatch : n > kInbox ? kInbox : n;
}

// "mirror <folder>" keeps one connection for the whole mirror; "per-sync
// <folder>" does what each sync of ours must do, as no connection outlives
// a job: a session per batch (connect, login, SELECT, UID SEARCH ALL, the
// newest 100 not held, logout). Both write and flush a batch as the store
// writes a sync's: each file through a temporary renamed over it, one
// syncfs of their file system for all, then the index lines naming them,
// flushed.
constexpr char kImaplib[] = R"py(
import ctypes, imaplib, os, shutil, ssl, sys
port, ca, want, batch = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
ctx = ssl.create_default_context(cafile=ca)
libc = ctypes.CDLL(None, use_errno=True)

def session():
    m = imaplib.IMAP4_SSL("localhost", port, ssl_context=ctx)
    m.login("alice", "s3cret")
    m.select("INBOX")
    return m, m.uid("SEARCH", None, "ALL")[1][0].split()[::-1]

def durable(out, index, lines):
    fd = os.open(out, os.O_RDONLY)
    synced = libc.syncfs(fd) == 0
    os.close(fd)
    if not synced:
        raise OSError(ctypes.get_errno(), "syncfs")
    index.write("".join(lines))
    index.flush()
    os.fsync(index.fileno())

def keep(m, chunk, out, index):
    typ, data = m.uid("FETCH", b",".join(chunk).decode(), "(UID FLAGS BODY.PEEK[])")
    lines = []
    for d in data:
        if not isinstance(d, tuple):
            continue
        uid = d[0].split(b"UID ")[1].split(b" ")[0].decode()
        path = os.path.join(out, uid + ".eml")
        with open(path + ".tmp", "wb") as f:
            f.write(d[1])
        os.replace(path + ".tmp", path)
        lines.append('{"uid":%s,"size":%d}\n' % (uid, len(d[1])))
    durable(out, index, lines)
    return len(lines)

print("ready", flush=True)
for line in sys.stdin:
    mode, out = line.split()
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    stored = 0
    with open(os.path.join(out, "index.jsonl"), "a") as index:
        if mode == "mirror":
            m, uids = session()
            for at in range(0, want, batch):
                stored += keep(m, uids[at:at + batch], out, index)
            m.logout()
        else:
            held = set()
            while stored < want:
                m, uids = session()
                chunk = [u for u in uids if u not in held][:batch]
                stored += keep(m, chunk, out, index)
                held.update(chunk)
                m.logout()
    print("done %d" % stored, flush=True)
)py";

struct MirrorSetup {
    ztest::TrustmeCa ca;
    ztest::TestServer dovecot;
    ztest::Process imaplib;
    std::string work;
    bool ok = false;

    MirrorSetup() {
        std::string error;
        if (!StartBenchDovecot(&ca, &dovecot)) return;
        // The seeded files reach the disk before anything is timed.
        int code = -1;
        if (!SeedBenchInbox(&dovecot, kInbox, 50, "mirror")) return;
        ztest::RunCommand("sync", "", &code);
        work = ztest::MakeTempDir("mirror-bench");
        ztest::ProcessOptions p;
        p.argv = {"/usr/bin/python3",
                  "-c",
                  kImaplib,
                  std::to_string(dovecot.Port(1)),
                  ca.CaFile(),
                  std::to_string(MirrorTarget()),
                  std::to_string(kBatch)};
        p.pipeStdin = p.pipeStdout = true;
        ok = imaplib.Start(p, &error) && imaplib.ReadUntil("ready", 10000) && Warm();
    }
    // dovecot builds its index and cache of the inbox on the first fetch:
    // one untimed mirror, so no side pays it.
    bool Warm() {
        std::string line;
        return imaplib.WriteAll("mirror " + work + "/warm\n") && imaplib.ReadLine(&line, 600000) &&
               line == "done " + std::to_string(MirrorTarget());
    }
    ~MirrorSetup() {
        if (!work.empty()) ztest::RemoveTree(work);
    }
};

MirrorSetup& MirrorShared() {
    // Destroyed at exit: its servers are stopped by pid and their folders removed.
    static MirrorSetup setup;
    return setup;
}

// Job threads start through a stand-in that signals when each has ended:
// the bench sleeps on a condition variable while the job runs.
struct JobEnds {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};
JobEnds g_jobs;

struct JobStart {
    ZThreadEntry entry;
    void* arg;
};

int64_t SignallingJob(void* arg) {
    JobStart start = *static_cast<JobStart*>(arg);
    delete static_cast<JobStart*>(arg);
    int64_t code = start.entry(start.arg);
    {
        std::lock_guard<std::mutex> lock(g_jobs.mutex);
        g_jobs.running--;
    }
    g_jobs.ended.notify_all();
    return code;
}

bool StartSignallingJob(ZThreadEntry entry, void* arg, uint32_t* outId) {
    auto* start = new JobStart{entry, arg};
    std::lock_guard<std::mutex> lock(g_jobs.mutex);
    if (!ZThread::Start(SignallingJob, start, outId)) {
        delete start;
        return false;
    }
    g_jobs.running++;
    return true;
}

void WaitForJobs() {
    std::unique_lock<std::mutex> lock(g_jobs.mutex);
    g_jobs.ended.wait(lock, [] { return g_jobs.running == 0; });
}

// The bridge on a recording view over a fresh store, as the page sees it.
struct MirrorBridge {
    ZRecordingWebBackend* backend = nullptr;
    ZWebView* view = nullptr;
    std::string folder;
    std::string accountId;

    bool Open(const MirrorSetup& setup) {
        folder = ztest::MakeTempDir("mirror-store");
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        backend = new ZRecordingWebBackend();
        view = ZWebView::CreateWithBackend(backend);
        EMBridge::Attach(nullptr, nullptr);
        EMBridge::Attach(view, nullptr);
        EMBridge::SetThreadStarter(StartSignallingJob);
        EMAccount a;
        a.email = ZString::FromCString("alice@mail.test");
        a.username = ZString::FromCString("alice");
        a.passwordOrToken = ZString::FromCString("s3cret");
        a.recvHost = ZString::FromCString("localhost");
        a.recvPort = uint16_t(setup.dovecot.Port(1));
        a.recvSecurity = kEMSecurityTls;
        a.saslMech = kEMSaslLogin;
        ZString id;
        if (!EMStore::SaveAccount(a, &id)) return false;
        accountId = id.CStr();
        return true;
    }
    void Close() {
        EMBridge::Shutdown();
        ZWebView::Destroy(view);
        ztest::RemoveTree(folder);
    }
};

struct SyncTimes {
    double handler = 0, job = 0, answer = 0;
};

// One "em.syncAccount" as the page sends it, its job and its answer.
bool MirrorSyncOnce(MirrorBridge& b, SyncTimes* times) {
    std::string args = "{\"accountId\":\"" + b.accountId + "\",\"maxFetch\":100}";
    ZWebReply reply;
    static int64_t id = 0;
    reply.Create(b.view, ++id);
    int64_t t0 = MirrorNowUs();
    EMBridge::CmdSyncAccount(args.c_str(), &reply, nullptr);
    int64_t t1 = MirrorNowUs();
    WaitForJobs();
    int64_t t2 = MirrorNowUs();
    while (EMBridge::Pump(b.view, true)) {
    }
    int64_t t3 = MirrorNowUs();
    if (times) {
        times->handler += (t1 - t0) / 1000.0;
        times->job += (t2 - t1) / 1000.0;
        times->answer += (t3 - t2) / 1000.0;
    }
    const ZString& last = b.backend->Script(b.backend->ScriptCount() - 1);
    return strstr(last.CStr(), "newMailCount") != nullptr;
}

// Connection with login, SELECT and UID SEARCH ALL of the 20,000-message
// inbox, each timed inside one job.
struct OpeningTimes {
    double open = 0, select = 0, search = 0;
};
OpeningTimes g_opening;

void TimeOpening(EMJobContext* frame) {
    EMMailChannel channel(frame->loop);
    ZIMAPClient engine;
    ZString transcript, error;
    int64_t t0 = MirrorNowUs();
    if (!EMProtocol::OpenImapChannel(channel, engine, *frame->account, transcript, &error)) return;
    int64_t t1 = MirrorNowUs();
    ZBytes select = engine.Select("INBOX");
    channel.WriteAll(select, 10000);
    channel.ReadImapReply(engine, transcript, 10000, false);
    int64_t t2 = MirrorNowUs();
    ZBytes search = engine.Command("UID", "SEARCH ALL");
    channel.WriteAll(search, 10000);
    channel.ReadImapReply(engine, transcript, 10000, false);
    int64_t t3 = MirrorNowUs();
    g_opening = {(t1 - t0) / 1000.0, (t2 - t1) / 1000.0, (t3 - t2) / 1000.0};
    channel.Close();
    frame->ok = true;
}

void PrintBreakdown(MirrorBridge& b) {
    EMAccount account;
    EMStore::FindAccount(b.accountId.c_str(), &account);
    EMJobContext frame;
    frame.account = &account;
    EMProtocol::RenewCancelToken(kEMJobSync);
    EMProtocol::RunJob(kEMJobSync, &frame, TimeOpening, nullptr, nullptr);
    printf("  job opening: connect+TLS+login %.1f ms, SELECT %.1f ms, UID SEARCH ALL %.1f ms\n",
           g_opening.open, g_opening.select, g_opening.search);
    // The store's side at its present size.
    int32_t count = EMStore::GetMessageCount();
    auto* uids = new uint32_t[size_t(count) + 1];
    int64_t t0 = MirrorNowUs();
    EMStore::GetKnownImapUids(account.id.CStr(), uids, count + 1);
    EMStore::GetKnownUidValidity(account.id.CStr());
    int64_t t1 = MirrorNowUs();
    EMStore::Save();
    int64_t t2 = MirrorNowUs();
    ZString bootstrap;
    EMStore::GetBootstrapJson(bootstrap);
    int64_t t3 = MirrorNowUs();
    printf("  store of %d: known-UID list %.1f ms, index save %.1f ms, bootstrap answer %.1f ms\n",
           int(count), (t1 - t0) / 1000.0, (t2 - t1) / 1000.0, (t3 - t2) / 1000.0);
    delete[] uids;
}

// A whole mirror with the time of each part, printed once.
void MirrorReport() {
    MirrorSetup& setup = MirrorShared();
    MirrorBridge b;
    if (!setup.ok || !b.Open(setup)) return;
    int syncs = MirrorTarget() / kBatch;
    printf("Where one sync's time goes (mirror of %d in syncs of %d):\n", MirrorTarget(), kBatch);
    PrintBreakdown(b);
    SyncTimes first, last;
    for (int i = 0; i < syncs; i++)
        MirrorSyncOnce(b, i < 3 ? &first : i >= syncs - 3 ? &last : nullptr);
    printf("  first 3 syncs, each: handler %.1f ms, job %.1f ms, answer (ingest, save, "
           "bootstrap) %.1f ms\n",
           first.handler / 3, first.job / 3, first.answer / 3);
    printf("  last 3 syncs, each:  handler %.1f ms, job %.1f ms, answer %.1f ms\n",
           last.handler / 3, last.job / 3, last.answer / 3);
    PrintBreakdown(b);
    b.Close();
}

void MirrorOurs(benchmark::State& state) {
    MirrorSetup& setup = MirrorShared();
    if (!setup.ok) return state.SkipWithError("no dovecot or python peer");
    int syncs = MirrorTarget() / kBatch;
    for (auto _ : state) {
        state.PauseTiming();
        MirrorBridge b;
        if (!b.Open(setup)) return state.SkipWithError("no store");
        state.ResumeTiming();
        for (int i = 0; i < syncs; i++)
            if (!MirrorSyncOnce(b, nullptr)) return state.SkipWithError("a sync failed");
        state.PauseTiming();
        int32_t held = EMStore::GetMessageCount();
        b.Close();
        if (held != MirrorTarget()) return state.SkipWithError("short mirror");
        state.ResumeTiming();
    }
}

void MirrorImaplib(benchmark::State& state, const char* mode) {
    MirrorSetup& setup = MirrorShared();
    if (!setup.ok) return state.SkipWithError("no dovecot or python peer");
    for (auto _ : state) {
        std::string line;
        if (!setup.imaplib.WriteAll(std::string(mode) + " " + setup.work + "/imaplib\n") ||
            !setup.imaplib.ReadLine(&line, 600000) ||
            line != "done " + std::to_string(MirrorTarget()))
            return state.SkipWithError(("imaplib: " + line).c_str());
    }
}

BENCHMARK(MirrorOurs)
    ->Name("Mirror20000-imaplib/ours")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MirrorImaplib, mirror, "mirror")
    ->Name("Mirror20000-imaplib/peer")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// Ours again, beside the peer that opens a session per batch as ours must.
BENCHMARK(MirrorOurs)
    ->Name("Mirror20000-imaplib-per-sync/ours")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MirrorImaplib, per_sync, "per-sync")
    ->Name("Mirror20000-imaplib-per-sync/peer")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

struct MirrorReportFirst {
    MirrorReportFirst() {
        if (!getenv("OSTREL_MIRROR_NO_REPORT")) MirrorReport();
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    static MirrorReportFirst report;
    ZRatioReporter reporter("/ours", "/peer");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
