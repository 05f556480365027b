// After a UIDVALIDITY reset on a server whose sizes are estimates, every
// stored message waits for its new UID until a fetch brings its bytes. The
// ingest of 100 such messages into a store where 20,000 records of one
// size wait (ours), and of 100 new messages into that store, each beside
// the ingest of 100 new messages into a store of 20,000 records of which
// none waits (peer): each a whole
// IngestSyncedMessages, the index saved, on the wall clock, in a store
// root in memory. The files of the waiting records are read once
// beforehand, as the sync job does after the reset, untimed.
#include "EMMailDigest.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreSync.h"
#include "EMStoreTables.h"
#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRecords = 20000;
constexpr int32_t kBatch = 100;
constexpr size_t kMessageBytes = 4096;
constexpr char kAccount[] = "acc-reset";

void Shell(const std::string& command) {
    if (system(command.c_str()) != 0) {
        fprintf(stderr, "failed: %s\n", command.c_str());
        exit(1);
    }
}

// Message n: a notice without a Message-ID, all of them kMessageBytes long.
std::string MessageBytes(int32_t n) {
    char head[256];
    snprintf(head, sizeof head,
             "From: alerts@bank.mail.test\r\nTo: me@mail.test\r\nSubject: "
             "Sign-in code "
             "%08d\r\nDate: Mon, 15 Dec 2025 10:00:00 +0000\r\n\r\nYour sign-in "
             "code is %08d\r\n",
             int(n), int(n));
    std::string bytes = head;
    bytes.append(kMessageBytes - bytes.size() - 2, '.');
    return bytes + "\r\n";
}

struct Batch {
    std::vector<EMMessage> messages;
    std::vector<ZBytes> raw;
};

// Messages first..first+count as a sync under validity fetched them, UID
// uidBase + n each.
Batch Fetched(int32_t first, int32_t count, int32_t step, uint32_t uidBase, uint32_t validity) {
    Batch b;
    b.messages.resize(size_t(count));
    for (int32_t i = 0; i < count; i++) {
        int32_t n = first + i * step;
        std::string bytes = MessageBytes(n);
        EMMessage& m = b.messages[size_t(i)];
        m.imapUid = uidBase + uint32_t(n);
        m.imapUidValidity = validity;
        m.remoteFolder = ZString::FromCString("INBOX");
        ZString::Format(m.uid, "imap-uid-%u", m.imapUid);
        ZString::Format(m.subject, "Sign-in code %08d", int(n));
        m.fromAddr = ZString::FromCString("alerts@bank.mail.test");
        m.sizeBytes = bytes.size();
        b.raw.push_back(ZBytes::FromData(bytes.data(), uint32_t(bytes.size())));
    }
    return b;
}

std::string& Pristine() {
    static std::string pristine;
    return pristine;
}

// A root of kRecords messages of the account under UIDVALIDITY 77, built
// once and copied for each run.
std::string OpenRoot() {
    std::string& pristine = Pristine();
    if (pristine.empty()) {
        // In memory: both sides then wait on no disk (the peer's flush of
        // its new files would wait on whatever else the machine writes), and
        // what is compared is the work each does.
        char tmpl[] = "/dev/shm/store-reset-XXXXXX";
        pristine = mkdtemp(tmpl) ? tmpl : "";
        EMStore::Shutdown();
        EMStore::Init(pristine.c_str());
        EMAccount* a = EMStore::AppendAccount();
        a->id = ZString::FromCString(kAccount);
        a->email = ZString::FromCString("me@mail.test");
        EMProtoTrace trace;
        for (int32_t first = 0; first < kRecords; first += 1000) {
            Batch b = Fetched(first, 1000, 1, 1, 77);
            EMStore::IngestSyncedMessages(kAccount, b.messages.data(), 1000, trace, false,
                                          b.raw.data());
        }
        EMStore::Shutdown();
    }
    // The last run's store saves into its own copy, before that is replaced.
    EMStore::Shutdown();
    std::string work = pristine + "-work";
    Shell("rm -rf '" + work + "' && cp -a '" + pristine + "' '" + work + "'");
    EMStore::Init(work.c_str());
    return work;
}

// Every record waits for a UID, its file read once, as a sync job does.
void LeaveAllWaiting() {
    EMStore::RenumberInbox(kAccount, 77, 78, nullptr, 0);
    std::vector<EMKnownEnvelope> envelopes(size_t(kRecords) + 1);
    int32_t n = EMStore::GetKnownEnvelopes(kAccount, envelopes.data(), kRecords + 1);
    for (int32_t i = 0; i < n; i++) {
        EMKnownEnvelope& e = envelopes[size_t(i)];
        e.read = !e.hasBytes && EMProtocol::FileDigest(e.file.CStr(), &e.bytesSize, &e.bytes);
    }
    EMStore::KeepWaitingDigests(kAccount, envelopes.data(), n);
    EMStore::Save();
}

// 100 waiting records' own messages, spread over the table, under their
// new UIDs; each run puts the records back to waiting, untimed.
void BM_IngestWaiting_ours(benchmark::State& state) {
    OpenRoot();
    LeaveAllWaiting();
    EMStoreBlock& s = EMStoreState();
    std::vector<ZString> keys;
    for (int32_t i = 0; i < s.messages.count; i++)
        keys.push_back(s.messages.items[i].uid);
    Batch b = Fetched(kRecords / kBatch / 2, kBatch, kRecords / kBatch, 1000, 78);
    EMProtoTrace trace;
    int32_t added = 0;
    for (auto _ : state) {
        added += EMStore::IngestSyncedMessages(kAccount, b.messages.data(), kBatch, trace, false,
                                               b.raw.data());
        state.PauseTiming();
        for (int32_t i = 0; i < s.messages.count; i++) {
            EMMessage& m = s.messages.items[i];
            m.imapUid = m.imapUidValidity = 0;
            m.uid = keys[size_t(i)];
        }
        state.ResumeTiming();
    }
    if (added != 0) state.SkipWithError("waiting messages were stored again");
}

// 100 new messages of the same size, removed again after each run,
// untimed; with every record waiting (ours) or none (peer).
void IngestNew(benchmark::State& state, bool waiting, uint32_t validity) {
    OpenRoot();
    if (waiting) LeaveAllWaiting();
    Batch b = Fetched(kRecords, kBatch, 1, 1, validity);
    EMProtoTrace trace;
    EMStoreBlock& s = EMStoreState();
    for (auto _ : state) {
        int32_t added = EMStore::IngestSyncedMessages(kAccount, b.messages.data(), kBatch, trace,
                                                      false, b.raw.data());
        state.PauseTiming();
        if (added != kBatch) state.SkipWithError("new messages were not stored");
        for (int32_t i = 0; i < added; i++) {
            EMStore::RemoveMessageFile(s.messages.items[s.messages.count - 1]);
            EMStore::RemoveMessageAt(s.messages.count - 1);
        }
        state.ResumeTiming();
    }
}

void BM_IngestWaiting_peer(benchmark::State& state) {
    IngestNew(state, false, 77);
}

void BM_IngestNewWhileWaiting_ours(benchmark::State& state) {
    IngestNew(state, true, 78);
}

BENCHMARK(BM_IngestWaiting_ours)
    ->Name("IngestWaiting100/ours")
    ->UseRealTime()
    ->Apply(ZBenchMedianOfFive);
BENCHMARK(BM_IngestWaiting_peer)
    ->Name("IngestWaiting100/peer")
    ->UseRealTime()
    ->Apply(ZBenchMedianOfFive);
BENCHMARK(BM_IngestNewWhileWaiting_ours)
    ->Name("IngestNewWhileWaiting100/ours")
    ->UseRealTime()
    ->Apply(ZBenchMedianOfFive);
BENCHMARK(BM_IngestWaiting_peer)
    ->Name("IngestNewWhileWaiting100/peer")
    ->UseRealTime()
    ->Apply(ZBenchMedianOfFive);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ZRatioReporter reporter("/ours", "/peer");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    EMStore::Shutdown();
    if (!Pristine().empty()) Shell("rm -rf '" + Pristine() + "' '" + Pristine() + "-work'");
    return 0;
}
