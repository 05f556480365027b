// A writer killed at random moments: at the next open every change it was
// told had succeeded is there, no temporary file of an unfinished write is
// left, and message files that no index line names are moved to recovered/
// whole and counted. The moments come from a seeded generator (the seed is
// printed; OSTREL_KILL_SEED replays the same changes).
#include "EMStoreFixture.h"
#include "ZTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <poll.h>
#include <random>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace emstoretest;

constexpr int kKillRounds = 24;
constexpr int kMaxKillDelayMs = 40;

// What the open store holds: starred flag by subject, and the password.
// A permanent delete removes the file before the index line: one killed in
// between (never acknowledged) leaves its message without a body.
struct KillModel {
    std::map<std::string, bool> starred;
    std::string password;
    std::set<std::string> bodiless;
};

// One change the child began: its kind (I import, S star, D delete, P
// password), its argument, and whether it returned success.
struct KillStep {
    char kind = 0;
    std::string arg;
    bool done = false;
    bool acknowledged = false;
};

void KillSay(int fd, const std::string& line) {
    std::string text = line + "\n";
    ssize_t n = write(fd, text.data(), text.size());
    (void)n;
}

int32_t KillFindSubject(const std::string& subject) {
    const EMStoreTable<EMMessage>& t = EMStoreState().messages;
    for (int32_t i = 0; i < t.count; i++)
        if (Str(t.items[i].subject) == subject) return i;
    return -1;
}

bool KillImport(const std::string& dir, const std::string& subject) {
    std::string path = dir + "/" + subject + ".eml";
    std::string body(60000, 'b');
    WriteFile(path, "From: k@x.org\r\nSubject: " + subject + "\r\n\r\n" + subject + "\r\n" + body);
    return EMStore::ImportEmlToFolder(path.c_str(), "acc-1", "INBOX", nullptr, nullptr);
}

bool KillBatch(int32_t index, const char* action) {
    ZString id = EMStoreState().messages.items[index].id;
    const char* ids[] = {id.CStr()};
    int32_t affected = 0;
    return EMStore::BatchUpdateMessages(ids, 1, action, nullptr, &affected) && affected == 1;
}

bool KillPassword(const std::string& password) {
    EMAccount a;
    if (!EMStore::FindAccount("acc-1", &a)) return false;
    a.passwordOrToken = Z(password);
    return EMStore::SaveAccount(a, nullptr);
}

// The child: opens the store, then changes it until it is killed, saying
// "T <kind> <arg>" before each change and "A" (or "F") after it.
[[noreturn]] void KillChild(const std::string& root, const std::string& dir, int fd,
                            unsigned seed) {
    std::mt19937 rng(seed);
    if (!EMStore::Init(root.c_str())) _exit(2);
    KillSay(fd, "R");
    for (int n = 0; n < 2000; n++) {
        int32_t count = EMStoreState().messages.count;
        int roll = int(rng() % 100);
        std::string subject = "kill-" + std::to_string(seed) + "-" + std::to_string(n);
        int32_t target = count > 0 ? int32_t(rng() % uint32_t(count)) : -1;
        std::string targetSubject =
            target >= 0 ? Str(EMStoreState().messages.items[target].subject) : "";
        bool ok = false;
        if (roll < 50 || target < 0) {
            KillSay(fd, "T I " + subject);
            ok = KillImport(dir, subject);
        } else if (roll < 70) {
            KillSay(fd, "T S " + targetSubject);
            ok = KillBatch(target, "STAR");
        } else if (roll < 85) {
            KillSay(fd, "T D " + targetSubject);
            ok = KillBatch(target, "DELETE_PERMANENT");
        } else {
            KillSay(fd, "T P pw-" + subject);
            ok = KillPassword("pw-" + subject);
        }
        // Told only once the store says its files hold the change.
        KillSay(fd, ok && EMStore::Save() ? "A" : "F");
    }
    _exit(0);
}

std::vector<KillStep> KillParse(const std::string& text) {
    std::vector<KillStep> steps;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break; // a line cut by the kill
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() > 4 && line[0] == 'T') {
            steps.push_back({line[2], line.substr(4)});
        } else if ((line == "A" || line == "F") && !steps.empty()) {
            steps.back().done = true;
            steps.back().acknowledged = line == "A";
        }
    }
    return steps;
}

std::string KillReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    return text;
}

bool KillWaitReady(int fd) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    return poll(&p, 1, 20000) == 1 && read(fd, &c, 1) == 1 && c == 'R' && read(fd, &c, 1) == 1;
}

// Every file below the folder whose name is a temporary of an unfinished write.
void KillTemporaries(const std::string& dir, std::vector<std::string>& out) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        if (e->d_type == DT_DIR) KillTemporaries(path, out);
        if (name.find(".tmp-") != std::string::npos ||
            (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0))
            out.push_back(path);
    }
    closedir(d);
}

size_t KillCountFiles(const std::string& dir, const std::string& suffix) {
    size_t n = 0;
    for (const std::string& name : FilesStartingWith(dir, ""))
        n += name.size() > suffix.size() &&
             name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    return n;
}

class EMStoreKill : public StoreTest {
protected:
    // The model after the acknowledged steps; `open` is the one step that
    // may or may not have reached the files.
    void Expect(const KillModel& before, const std::vector<KillStep>& steps) {
        KillModel expected = before;
        const KillStep* open = nullptr;
        for (const KillStep& step : steps) {
            if (!step.done) {
                open = &step;
                continue;
            }
            if (!step.acknowledged) continue;
            if (step.kind == 'I') expected.starred[step.arg] = false;
            if (step.kind == 'S') expected.starred[step.arg] = true;
            if (step.kind == 'D') expected.starred.erase(step.arg);
            if (step.kind == 'P') expected.password = step.arg;
        }
        auto involved = [&](const std::string& subject) {
            return open && open->kind != 'P' && open->arg == subject;
        };
        for (const auto& [subject, starred] : expected.starred) {
            if (involved(subject)) continue;
            int32_t i = KillFindSubject(subject);
            ASSERT_GE(i, 0) << "acknowledged message lost: " << subject;
            EXPECT_EQ(S().messages.items[i].isStarred, starred) << subject;
            ASSERT_TRUE(EMStore::EnsureBodyLoaded(i));
            if (expected.bodiless.count(subject)) continue;
            EXPECT_FALSE(S().messages.items[i].bodyUnavailable) << subject;
            EXPECT_EQ(Str(S().messages.items[i].textBody).rfind(subject, 0), 0u) << subject;
        }
        for (int32_t i = 0; i < S().messages.count; i++) {
            std::string subject = Str(S().messages.items[i].subject);
            EXPECT_TRUE(expected.starred.count(subject) || involved(subject))
                << "deleted or never acknowledged: " << subject;
        }
        EMAccount account;
        ASSERT_TRUE(EMStore::FindAccount("acc-1", &account));
        std::string password = Str(account.passwordOrToken);
        if (!(open && open->kind == 'P' && password == open->arg)) {
            EXPECT_EQ(password, expected.password);
        }
    }

    KillModel Observe(const KillModel& before, const std::vector<KillStep>& steps) {
        KillModel m;
        m.bodiless = before.bodiless;
        if (!steps.empty() && !steps.back().done && steps.back().kind == 'D')
            m.bodiless.insert(steps.back().arg);
        for (int32_t i = 0; i < S().messages.count; i++)
            m.starred[Str(S().messages.items[i].subject)] = S().messages.items[i].isStarred;
        EMAccount account;
        EXPECT_TRUE(EMStore::FindAccount("acc-1", &account));
        m.password = Str(account.passwordOrToken);
        return m;
    }

    // Message files are moved, never lost: what eml/ held before the open
    // is in eml/ or recovered/ after it, the moved ones counted; every file
    // left in eml/ is named by a message.
    void ExpectFilesAccounted(size_t emlBefore, size_t recoveredBefore) {
        size_t emlAfter = KillCountFiles(Path("eml"), ".eml");
        size_t moved = KillCountFiles(Path("recovered"), ".eml") - recoveredBefore;
        EXPECT_EQ(emlBefore, emlAfter + moved);
        for (const std::string& name : FilesStartingWith(Path("eml"), "msg-"))
            EXPECT_GE(EMStoreFindId(S().messages, name.substr(0, name.size() - 4).c_str()), 0)
                << "named by no message: " << name;
        ZString report;
        EMStore::GetOpenReport(report);
        std::string expected;
        if (moved > 0)
            expected = "eml: " + std::to_string(moved) + " message file" + (moved == 1 ? "" : "s") +
                       " named by no index line; moved to recovered/";
        EXPECT_EQ(Str(report), expected);
    }
};

TEST_F(EMStoreKill, EveryAcknowledgedChangeSurvivesAndNothingIsLeftBehind) {
    const char* fixed = getenv("OSTREL_KILL_SEED");
    unsigned seed = fixed ? unsigned(strtoul(fixed, nullptr, 10)) : std::random_device{}();
    printf("kill test seed %u (OSTREL_KILL_SEED)\n", seed);
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 rng(seed);
    EMAccount account;
    account.email = Z("k@x.org");
    account.id = Z("acc-1");
    account.passwordOrToken = Z("pw-start");
    AddAccount("acc-1", "k@x.org");
    ASSERT_TRUE(EMStore::SaveAccount(account, nullptr));
    std::string sources = MakeTempDir("ostrel-kill-src");
    KillModel model = Observe(KillModel(), {});
    EMStore::Shutdown();
    int tornWrites = 0;
    for (int round = 0; round < kKillRounds; round++) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        unsigned childSeed = seed + unsigned(round);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            KillChild(root, sources, fds[1], childSeed);
        }
        close(fds[1]);
        bool ready = KillWaitReady(fds[0]);
        usleep(useconds_t(rng() % (kMaxKillDelayMs * 1000)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::vector<KillStep> steps = KillParse(KillReadAll(fds[0]));
        close(fds[0]);
        ASSERT_TRUE(ready);

        std::vector<std::string> left;
        KillTemporaries(root, left);
        tornWrites += !left.empty();
        size_t emlBefore = KillCountFiles(Path("eml"), ".eml");
        size_t recoveredBefore = KillCountFiles(Path("recovered"), ".eml");
        ASSERT_TRUE(EMStore::Init(root.c_str()));
        left.clear();
        KillTemporaries(root, left);
        EXPECT_TRUE(left.empty()) << left[0];
        ExpectFilesAccounted(emlBefore, recoveredBefore);
        Expect(model, steps);
        if (HasFatalFailure()) break;
        model = Observe(model, steps);
        EMStore::Shutdown();
    }
    printf("kill test: %d of %d kills left temporary files\n", tornWrites, kKillRounds);
    RemoveTree(sources);
}

} // namespace
