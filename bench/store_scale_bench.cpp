// The mail store at 5,000 and 50,000 messages (roots built by
// tools/gen_store_root.py). Against the floor, atomic replacement from
// memory of the same files with the same bytes and flushes the store makes:
// marking one message read and saving, and ingesting 10 fetched messages
// and saving. Alone, each reported with how
// much longer it takes at 10x the data (the growth table): deleting an
// account that holds half the messages, the contacts view over 10,000
// contacts, running the rules over all mail (with its peak memory), and
// the settings file saved and loaded at 10% and 100% of the record limits.
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "ZAtomicFileWriter.h"
#include "ZBenchFile.h"
#include "ZBenchRatio.h"
#include "ZFile.h"
#include "ZFileSystem.h"
#include "ZPeakAllocator.h"
#include "ZSlotOverride.h"
#include "ZSysFile.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<int, std::string>& Roots() {
    static std::map<int, std::string> roots;
    return roots;
}

std::string Shell(const std::string& command) {
    if (system(command.c_str()) != 0) {
        fprintf(stderr, "failed: %s\n", command.c_str());
        exit(1);
    }
    return command;
}

// A pristine root of n messages (built once), copied to a working root
// that the store opens.
std::string OpenRoot(int n) {
    std::string& pristine = Roots()[n];
    if (pristine.empty()) {
        char tmpl[] = "/tmp/store-scale-XXXXXX";
        pristine = mkdtemp(tmpl) ? tmpl : "";
        Shell("python3 " ZORVA_SOURCE_DIR "/tools/gen_store_root.py " + pristine + " " +
              std::to_string(n));
    }
    std::string work = pristine + "-work";
    Shell("rm -rf '" + work + "' && cp -a '" + pristine + "' '" + work + "'");
    EMStore::Shutdown();
    EMStore::Init(work.c_str());
    return work;
}

// The floor: the same files written atomically from memory, as durably as
// the store writes them: `batched` new files first, each replaced unflushed
// and all made durable by one file-system flush (the store's way for many
// new files), then the others each flushed.
void WriteFloor(benchmark::State& state, const std::vector<std::string>& paths,
                size_t batched = 0) {
    std::vector<std::string> bytes;
    for (const std::string& p : paths)
        bytes.push_back(ZBenchReadFile(p.c_str()));
    for (auto _ : state) {
        ZFile last;
        for (size_t i = 0; i < batched; i++) {
            ZAtomicFileWriter writer;
            writer.Begin(paths[i].c_str(), false);
            writer.Write(bytes[i].data(), bytes[i].size());
            writer.CommitUnflushed(&last);
        }
        if (batched) ZSysSyncFileSystem(last.Descriptor());
        for (size_t i = batched; i < paths.size(); i++)
            ZFileSystem::WriteAtomic(paths[i].c_str(), bytes[i].data(), uint32_t(bytes[i].size()),
                                     false);
    }
}

void BM_MarkReadSave_ours(benchmark::State& state) {
    OpenRoot(int(state.range(0)));
    const char* ids[] = {"msg-3000"};
    bool read = false;
    for (auto _ : state) {
        EMStore::BatchUpdateMessages(ids, 1, read ? "MARK_READ" : "MARK_UNREAD", nullptr, nullptr);
        read = !read;
    }
}

// Only the index: a changed flag leaves the settings file as it is.
void BM_MarkReadSave_floor(benchmark::State& state) {
    std::string root = OpenRoot(int(state.range(0)));
    WriteFloor(state, {root + "/mail_index.jsonl"});
}

std::vector<EMMessage> Fetched(int round) {
    std::vector<EMMessage> out(10);
    for (int i = 0; i < 10; i++) {
        EMMessage& m = out[size_t(i)];
        std::string n = std::to_string(round * 10 + i);
        m.imapUid = uint32_t(900000 + round * 10 + i);
        m.remoteFolder = ZString::FromCString("INBOX");
        m.messageId = ZString::FromCString(("<fetched." + n + "@mail.test>").c_str());
        m.subject = ZString::FromCString(("Quarterly report " + n).c_str());
        m.fromName = ZString::FromCString("Bench Sender");
        m.fromAddr = ZString::FromCString("sender@mail.test");
        m.textBody = ZString::FromCString("A short body of a fetched message.");
    }
    return out;
}

// Ingest 10 and save; the 10 leave again outside the timing.
void BM_Ingest10Save_ours(benchmark::State& state) {
    OpenRoot(int(state.range(0)));
    EMProtoTrace trace;
    int round = 0;
    for (auto _ : state) {
        std::vector<EMMessage> in = Fetched(round++);
        EMStore::IngestSyncedMessages("acc-2001", in.data(), 10, trace, false, nullptr);
        state.PauseTiming();
        EMStoreBlock& s = EMStoreState();
        for (int i = 0; i < 10; i++) {
            EMStore::RemoveMessageFile(s.messages.items[s.messages.count - 1]);
            EMStore::RemoveMessageAt(s.messages.count - 1);
        }
        state.ResumeTiming();
    }
}

void BM_Ingest10Save_floor(benchmark::State& state) {
    std::string root = OpenRoot(int(state.range(0)));
    EMProtoTrace trace;
    std::vector<EMMessage> in = Fetched(0);
    EMStore::IngestSyncedMessages("acc-2001", in.data(), 10, trace, false, nullptr);
    std::vector<std::string> paths;
    EMStoreBlock& s = EMStoreState();
    for (int i = 1; i <= 10; i++)
        paths.push_back(root + "/eml/" + s.messages.items[s.messages.count - i].id.CStr() + ".eml");
    paths.push_back(root + "/mail_index.jsonl");
    paths.push_back(root + "/ostrel_settings.json");
    WriteFloor(state, paths, 10);
}

// The account holds half of the messages; the root is restored untimed.
void BM_AccountDelete(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        OpenRoot(int(state.range(0)));
        EMStoreBlock& s = EMStoreState();
        for (int32_t i = 0; i < s.messages.count; i += 2)
            s.messages.items[i].accountId = s.accounts.items[0].id;
        state.ResumeTiming();
        EMStore::DeleteAccount("acc-2001");
    }
}

void AddContacts(int32_t n) {
    for (int32_t i = EMStore::GetContactCount(); i < n; i++) {
        EMContact* c = EMStore::AppendContact();
        if (!c) return;
        std::string k = std::to_string(i);
        c->id = ZString::FromCString(("ct-" + std::to_string(5000 + i)).c_str());
        c->name = ZString::FromCString(("Contact " + k).c_str());
        c->email =
            ZString::FromCString(("user" + std::to_string(i % 400) + "@example.com").c_str());
        c->groupName = ZString::FromCString("研发团队");
    }
}

void BM_ContactsView(benchmark::State& state) {
    OpenRoot(int(state.range(0)));
    AddContacts(10000);
    ZString out;
    for (auto _ : state) {
        EMStore::GetContactsJson(out, "ALL", "");
        benchmark::DoNotOptimize(out.CStr());
    }
}

void AddRules() {
    const char* rules[][3] = {{"SUBJECT", "budget", ""},
                              {"FROM", "user17@", ""},
                              {"TO", "example.org", ""},
                              {"SUBJECT", "regex:^Re: .*(review|release)", ""}};
    for (auto& r : rules) {
        EMRule rule;
        rule.name = ZString::FromCString(r[1]);
        rule.condField = ZString::FromCString(r[0]);
        rule.condValue = ZString::FromCString(r[1]);
        rule.actionAddTag = ZString::FromCString("tag-arch");
        EMStore::SaveRule(rule, nullptr);
    }
}

void BM_ApplyRulesAll(benchmark::State& state) {
    OpenRoot(int(state.range(0)));
    AddRules();
    ZPeakAllocator counter;
    int64_t peak = 0;
    for (auto _ : state) {
        counter.live = counter.peak = 0;
        {
            ZSlotOverride scope(&counter);
            benchmark::DoNotOptimize(EMStore::ApplyRules("ALL"));
        }
        peak = counter.peak;
    }
    state.counters["peak_MiB"] = double(peak) / (1 << 20);
}

// Every settings table filled to percent of its limit.
void FillSettingsTables(int percent) {
    auto part = [&](int32_t limit) { return limit * percent / 100; };
    AddContacts(part(kEMMaxContacts));
    EMStoreBlock& s = EMStoreState();
    for (int32_t i = s.events.count; i < part(kEMMaxEvents); i++) {
        EMEvent* e = EMStore::AppendEvent();
        e->id = ZString::FromCString(("ev-" + std::to_string(5000 + i)).c_str());
        e->title = ZString::FromCString("Weekly sync");
    }
    for (int32_t i = s.rules.count; i < part(kEMMaxRules); i++) {
        EMRule* r = EMStore::AppendRule();
        r->id = ZString::FromCString(("rule-" + std::to_string(5000 + i)).c_str());
        r->name = ZString::FromCString("rule");
        r->condValue = ZString::FromCString("x");
    }
    for (int32_t i = s.tags.count; i < part(kEMMaxTags); i++) {
        EMTag* t = EMStore::AppendTag();
        t->id = ZString::FromCString(("tag-" + std::to_string(5000 + i)).c_str());
        t->name = ZString::FromCString("tag");
    }
    for (int32_t i = s.signatures.count; i < part(kEMMaxSignatures); i++) {
        EMSignature* g = EMStore::AppendSignature();
        g->id = ZString::FromCString(("sig-" + std::to_string(5000 + i)).c_str());
        g->name = ZString::FromCString("signature");
        g->htmlContent = ZString::FromCString("<p>Regards</p>");
    }
    for (int32_t i = s.folders.count; i < part(kEMMaxFolders); i++) {
        EMFolder* f = EMStore::AppendFolder();
        f->id = ZString::FromCString(("fld-" + std::to_string(5000 + i)).c_str());
        f->name = ZString::FromCString("folder");
        f->accountId = ZString::FromCString("*");
    }
}

// Save (one contact changed, so the file is written) and load (restart)
// of a root without messages.
void BM_SettingsSaveLoad(benchmark::State& state) {
    std::string root = OpenRoot(0);
    FillSettingsTables(int(state.range(0)));
    EMStore::Save();
    int round = 0;
    for (auto _ : state) {
        EMStoreState().contacts.items[0].name =
            ZString::FromCString(("Contact " + std::to_string(round++)).c_str());
        EMStore::Save();
        EMStore::Shutdown();
        EMStore::Init(root.c_str());
    }
    state.counters["contacts"] = EMStore::GetContactCount();
}

BENCHMARK(BM_MarkReadSave_ours)
    ->Name("MarkReadSave/ours")
    ->Arg(5000)
    ->Arg(50000)
    ->Apply(ZBenchMedianOfFive);
BENCHMARK(BM_MarkReadSave_floor)
    ->Name("MarkReadSave/floor")
    ->Arg(5000)
    ->Arg(50000)
    ->Apply(ZBenchMedianOfFive);
BENCHMARK(BM_Ingest10Save_ours)
    ->Name("Ingest10Save/ours")
    ->Arg(5000)
    ->Arg(50000)
    ->Apply(ZBenchMedianOfFive);
BENCHMARK(BM_Ingest10Save_floor)
    ->Name("Ingest10Save/floor")
    ->Arg(5000)
    ->Arg(50000)
    ->Apply(ZBenchMedianOfFive);
BENCHMARK(BM_AccountDelete)->Name("AccountDelete")->Arg(5000)->Arg(50000)->Iterations(5);
BENCHMARK(BM_ContactsView)->Name("ContactsView")->Arg(5000)->Arg(50000);
BENCHMARK(BM_ApplyRulesAll)->Name("ApplyRulesAll")->Arg(5000)->Arg(50000);
BENCHMARK(BM_SettingsSaveLoad)->Name("SettingsSaveLoad")->Arg(10)->Arg(100);

// Besides the ratios against the floor: each case's time at the larger
// size over its time at the smaller one (10x the data).
class GrowthReporter : public ZRatioReporter {
public:
    GrowthReporter() : ZRatioReporter("/ours", "/floor") {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ZRatioReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // A repeated case counts by its median, under its plain name.
            bool aggregate = r.run_type == Run::RT_Aggregate;
            if (aggregate && r.aggregate_name != "median") continue;
            std::string name = r.benchmark_name();
            if (aggregate) name = r.run_name.str().substr(0, r.run_name.str().rfind("/repeats:"));
            m_times[name] = r.GetAdjustedCPUTime();
        }
    }
    void Finalize() override {
        ZRatioReporter::Finalize();
        printf("\n%-48s %s\n", "case", "time at 10x the data / time");
        for (const auto& [name, small] : m_times) {
            for (auto [from, to] : {std::pair{"/5000", "/50000"}, {"/10", "/100"}}) {
                size_t at = name.rfind(from);
                if (at == std::string::npos || at + strlen(from) != name.size()) continue;
                auto big = m_times.find(name.substr(0, at) + to);
                if (big != m_times.end() && small > 0)
                    printf("%-48s %.2f\n", name.substr(0, at).c_str(), big->second / small);
            }
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    EMStore::Shutdown();
    for (const auto& [n, root] : Roots())
        Shell("rm -rf '" + root + "' '" + root + "-work'");
    return 0;
}
