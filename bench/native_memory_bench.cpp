// The native side's memory: the private memory of the ostrel program's own
// process (its web and network helper processes left out) less that of a
// bare WebKitGTK window showing the same page, on a private Xvfb with
// temporary XDG folders. Two workspaces: the demo one the page seeds on a
// fresh home, and a store of 50,000 messages from the store generator.
// Each figure is read once the page has listed the INBOX (the window shows
// when the page says "win.ready", which it does after the list) and the
// process has settled.
//
// Private memory is Private_Clean + Private_Dirty of /proc/<pid>/smaps_rollup:
// the pages only this process maps. Pss would also charge it a share of the
// library pages its own WebKit helpers and every other WebKit program on the
// machine map, so it moves with what else runs; it is printed beside.
//
//   native_memory_bench            runs the comparison
//   native_memory_bench bare PAGE  the bare window (stays up until killed)
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ZBenchDisplay.h"

namespace {

constexpr int kRuns = 3;
constexpr int kSettleMs = 3000;

// --- the bare window: the project's page, its bridge stubbed in the page
// with a list of 100 messages, so the page draws what ours draws.
const char* kStub = R"JS((function () {
  var items = [];
  for (var i = 0; i < 100; i++)
    items.push({ id: 'msg-' + i, fromName: 'Sender ' + i, fromAddr: 'user' + i + '@example.com',
                 subject: 'Subject ' + i, snippet: 'A line of the message body ' + i,
                 isRead: i % 3 !== 0 });
  var answers = {
    'em.bootstrap': { accounts: [{ id: 'acc-1', email: 'a@example.com' }], storeIssues: [] },
    'em.queryMessages': { items: items, total: items.length }
  };
  window.zorva = {
    invoke: function (m) { return Promise.resolve(answers[m] !== undefined ? answers[m] : null); },
    on: function () { return window.zorva; }
  };
})();)JS";

int RunBare(const char* page) {
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* stub =
        webkit_user_script_new(kStub, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, stub);
    webkit_user_script_unref(stub);
    ZBenchBareWindow(content, page);
    gtk_main();
    return 0;
}

// --- the comparison
struct Memory {
    double privateMb = 0; // Private_Clean + Private_Dirty
    double pssMb = 0;
    double rssMb = 0;
};

Memory ReadMemory(pid_t pid) {
    Memory m;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        char key[64];
        double kb = 0;
        if (sscanf(line.c_str(), "%63s %lf kB", key, &kb) != 2) continue; // the range line
        if (strcmp(key, "Private_Clean:") == 0 || strcmp(key, "Private_Dirty:") == 0)
            m.privateMb += kb / 1024;
        if (strcmp(key, "Pss:") == 0) m.pssMb = kb / 1024;
        if (strcmp(key, "Rss:") == 0) m.rssMb = kb / 1024;
    }
    return m;
}

// Starts argv with the environment as it stands, its output to logPath.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& logPath) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    setpgid(0, 0);
    FILE* log = fopen(logPath.c_str(), "w");
    if (log != nullptr) {
        dup2(fileno(log), 1);
        dup2(fileno(log), 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// Ends the process and its helpers (its own process group).
void Stop(pid_t pid) {
    kill(-pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        usleep(20 * 1000);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool WindowShown(pid_t pid) {
    std::string ids =
        ZBenchShell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
    return !ids.empty();
}

// Fresh XDG folders under home, for one program run.
void UseHome(const std::string& home) {
    for (const char* sub : {"/data", "/config", "/cache", "/run"}) {
        std::string dir = home + sub;
        mkdir(home.c_str(), 0700);
        mkdir(dir.c_str(), 0700);
    }
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    setenv("TMPDIR", home.c_str(), 1);
}

// One run: starts the program, waits until its window shows and a settle
// time more, reads its memory, ends it. False when it never showed.
bool Measure(const std::vector<std::string>& argv, const std::string& home, Memory* out,
             double* shownMs) {
    pid_t pid = Spawn(argv, home + "/program.log");
    int waited = 0;
    bool ended = false;
    while (!WindowShown(pid) && waited < 60000) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            ended = true;
            break;
        }
        usleep(50 * 1000);
        waited += 50;
    }
    bool shown = !ended && waited < 60000;
    *shownMs = waited;
    if (shown) {
        usleep(kSettleMs * 1000);
        *out = ReadMemory(pid);
    }
    if (ended)
        kill(-pid, SIGTERM); // helpers it left behind
    else
        Stop(pid);
    return shown;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Figures {
    std::vector<double> privateMb, pssMb, rssMb, shownMs;
    void Add(const Memory& m, double shown) {
        privateMb.push_back(m.privateMb);
        pssMb.push_back(m.pssMb);
        rssMb.push_back(m.rssMb);
        shownMs.push_back(shown);
    }
    void Print(const char* what) const {
        printf("%-34s private %7.1f MB  pss %7.1f MB  rss %7.1f MB  shown after %5.0f ms\n", what,
               Median(privateMb), Median(pssMb), Median(rssMb), Median(shownMs));
    }
};

// kRuns runs of argv, each in a fresh home prepared by prepare(home).
template <class Prepare>
bool Runs(const std::string& folder, const char* name, const std::vector<std::string>& argv,
          Prepare prepare, Figures* figures) {
    for (int i = 0; i < kRuns; ++i) {
        std::string home = folder + "/" + name + std::to_string(i);
        UseHome(home);
        if (!prepare(home)) return false;
        Memory m;
        double shown = 0;
        if (!Measure(argv, home, &m, &shown)) {
            fprintf(stderr, "%s: the window never showed; its output:\n%s\n", name,
                    ZBenchReadFile((home + "/program.log").c_str()).c_str());
            return false;
        }
        figures->Add(m, shown);
        ZBenchShell("rm -rf '" + home + "/data' '" + home + "/cache'");
    }
    return true;
}

int Compare(const std::string& self) {
    const std::string program = OSTREL_PROGRAM;
    const std::string page = program.substr(0, program.rfind('/') + 1) + "web/index.html";
    char pattern[] = "/tmp/ostrel-memory-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    std::string folder = pattern;
    if (!ZBenchStartXvfb(folder)) return 1;

    auto nothing = [](const std::string&) { return true; };
    auto bigStore = [](const std::string& home) {
        std::string command = "python3 " ZORVA_SOURCE_DIR "/tools/gen_store_root.py '" + home +
                              "/data/BrenlowMail' 50000";
        return system(command.c_str()) == 0;
    };
    Figures bare, demo, store;
    bool ok = Runs(folder, "bare", {self, "bare", page}, nothing, &bare) &&
              Runs(folder, "demo", {program}, nothing, &demo) &&
              Runs(folder, "store", {program}, bigStore, &store);
    ZBenchStopXvfb(folder);
    if (!ok) return 1;

    printf("UI process memory, median of %d runs, read %d ms after the window showed:\n", kRuns,
           kSettleMs);
    bare.Print("bare WebKitGTK window");
    demo.Print("ostrel, demo workspace");
    store.Print("ostrel, 50,000 messages");
    double demoNative = Median(demo.privateMb) - Median(bare.privateMb);
    double storeNative = Median(store.privateMb) - Median(bare.privateMb);
    printf("native side (private, ours less bare): demo %.1f MB, 50,000 messages %.1f MB\n",
           demoNative, storeNative);
    // Figures in MB, not ratios: the summary lists them against their goal.
    printf("\n%-48s %s\n", "case", "peer time / our time");
    printf("%-48s %.1f\n", "NativeMemoryMB/demo/ours", demoNative);
    printf("%-48s %.1f\n", "NativeMemoryMB/50000/ours", storeNative);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "bare") == 0) return RunBare(argv[2]);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    return Compare(self);
}
