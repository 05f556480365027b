// The address-book export of 10,000 contacts: "em.exportVCard" end to end
// (contacts copied out of the store, the vCard text, the file written
// atomically, the answer escaped) against python3's vobject building and
// serialising the same cards. The peer runs in a python3 child fed over a
// pipe, so both sides are measured on the wall clock.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "EMBridge.h"
#include "EMStore.h"
#include "ZBenchRatio.h"
#include "ZRecordingWebBackend.h"
#include "ZWebView.h"

namespace {

constexpr int kContacts = 10000;

std::string CardsText() {
    std::string text;
    for (int i = 0; i < kContacts; ++i) {
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:联系人 " + std::to_string(i) +
                "\r\nEMAIL;TYPE=INTERNET:user" + std::to_string(i) +
                "@example.org\r\nORG:Acme Research;Lab " + std::to_string(i % 7) +
                "\r\nTITLE:Engineer\r\nTEL;TYPE=CELL:+86 10 " + std::to_string(10000000 + i) +
                "\r\nCATEGORIES:同事\r\nNOTE:met at the fair\r\nEND:VCARD\r\n";
    }
    return text;
}

struct Store {
    std::string folder;
    ZRecordingWebBackend* backend = new ZRecordingWebBackend();
    ZWebView* view = ZWebView::CreateWithBackend(backend);

    Store() {
        char tmpl[] = "/tmp/vcard-bench-XXXXXX";
        folder = mkdtemp(tmpl) ? tmpl : "";
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        EMBridge::Attach(nullptr, nullptr);
        EMBridge::Attach(view, nullptr);
        std::string text = CardsText();
        // Imports take at most 256 new cards each.
        while (EMStore::GetContactCount() < kContacts) {
            int32_t before = EMStore::GetContactCount();
            EMStore::ImportContactsVCard(text.c_str(), nullptr);
            if (EMStore::GetContactCount() == before) break;
        }
    }
    ~Store() {
        EMBridge::Shutdown();
        ZWebView::Destroy(view);
        std::string command = "rm -rf '" + folder + "'";
        if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", folder.c_str());
    }
};

void ExportVCard_ours(benchmark::State& state) {
    static Store store;
    if (EMStore::GetContactCount() < kContacts) state.SkipWithError("store not filled");
    for (auto _ : state) {
        store.backend->TakeScripts();
        store.backend->Post(R"({"t":"req","id":1,"m":"em.exportVCard","a":{}})");
        benchmark::DoNotOptimize(store.backend->ScriptCount());
    }
}

const char kPeer[] = R"(
import sys, vobject
def card(i):
    c = vobject.vCard()
    c.add('fn').value = '联系人 %d' % i
    e = c.add('email'); e.value = 'user%d@example.org' % i; e.type_param = 'INTERNET'
    c.add('org').value = ['Acme Research', 'Lab %d' % (i % 7)]
    c.add('title').value = 'Engineer'
    t = c.add('tel'); t.value = '+86 10 %d' % (10000000 + i); t.type_param = 'CELL'
    c.add('categories').value = ['同事']
    c.add('note').value = 'met at the fair'
    return c
for line in sys.stdin:
    n = int(line)
    text = ''.join(card(i).serialize() for i in range(n))
    with open(sys.argv[1], 'w') as f:
        f.write(text)
    print(len(text), flush=True)
)";

void ExportVCard_peer(benchmark::State& state) {
    char tmpl[] = "/tmp/vcard-peer-XXXXXX";
    std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    std::string script = dir + "/peer.py";
    FILE* f = fopen(script.c_str(), "w");
    fputs(kPeer, f);
    fclose(f);
    int toPeer[2], fromPeer[2];
    if (pipe(toPeer) != 0 || pipe(fromPeer) != 0) state.SkipWithError("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(toPeer[0], 0);
        dup2(fromPeer[1], 1);
        // Only its own ends: a kept write end of its input would never let
        // it see the end of the requests.
        for (int fd : {toPeer[0], toPeer[1], fromPeer[0], fromPeer[1]})
            close(fd);
        // The system's python3, where the packages list installs vobject.
        execl("/usr/bin/python3", "python3", script.c_str(), (dir + "/out.vcf").c_str(), nullptr);
        _exit(127);
    }
    close(toPeer[0]);
    close(fromPeer[1]);
    FILE* out = fdopen(toPeer[1], "w");
    FILE* in = fdopen(fromPeer[0], "r");
    char line[64];
    for (auto _ : state) {
        fprintf(out, "%d\n", kContacts);
        fflush(out);
        if (fgets(line, sizeof line, in) == nullptr) state.SkipWithError("peer ended");
    }
    fclose(out);
    fclose(in);
    waitpid(pid, nullptr, 0);
    std::string command = "rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
}

BENCHMARK(ExportVCard_ours)->Name("ExportVCard/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ExportVCard_peer)->Name("ExportVCard/peer")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
