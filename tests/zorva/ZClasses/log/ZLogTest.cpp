/*
 * Drives the log from single lines up to several threads and forked children, and reads back what
 * reaches the standard streams, a terminal or a file. Stream tests redirect output, write, restore
 * and then compare. File tests log into a temporary folder, stop the background writer if one was
 * started, close the file and read it afterwards. The log's state belongs to the whole process, so
 * the file fixture resets writer, file and console after each test.
 */
#include "ZLog.h"

#include "ZSysMisc.h"
#include "ZThreadLocals.h"

#include "ZTestCapture.h"
#include "ZTestProcess.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The fork child inherits the other thread's blocks with no owner left;
// the leak checker would count them at the child's exit.
static bool gInForkChild = false;
// LeakSanitizer looks this function up by its C name and skips its check when the result is
// nonzero. The flag stays false in the parent, whose leaks are still reported.
extern "C" int __lsan_is_turned_off() {
    return gInForkChild;
}

namespace {

using Capture = ztest::OutputCapture;

// Gives the caller's id, so it matches lines logged by the same thread.
std::string Tid() {
    return std::to_string(ZSysThreadId());
}

TEST(ZLog, LineLayout) {
    Capture c;
    // Folders are cut at backslashes and slashes alike, and an extension is kept if there is one.
    // An empty or null tag drops its brackets, and a null file leaves nothing before the colon.
    ZLog::Write(2, "ZTest", "C:\\src\\app\\main", 42, "ok");
    ZLog::Write(2, "", "/src/app/main.cpp", 42, "ok");
    ZLog::Write(3, nullptr, nullptr, -7, "%s=%d", "n", 5);
    c.Restore();
    // Clock digits vary; mask them before comparing.
    std::string got = c.Out();
    for (size_t at = 0; (at = got.find('[', at)) != std::string::npos; ++at) {
        // A clock such as [12:34:56.789 has a colon 3 and a dot 9 characters after the bracket.
        // "[T:" fails this test, so the thread id is left unmasked and is really compared.
        if (at + 13 <= got.size() && got[at + 3] == ':' && got[at + 9] == '.')
            for (size_t k = at + 1; k < at + 13; ++k)
                if (isdigit(static_cast<unsigned char>(got[k]))) got[k] = '9';
    }
    std::string t = "[99:99:99.999][T:" + Tid() + "]";
    EXPECT_EQ(t + "[I][ZTest] ok (main:42)\n" + t + "[I] ok (main.cpp:42)\n" + t +
                  "[W] n=5 (:-7)\n",
              got);
    EXPECT_EQ("", c.Err());
}

TEST(ZLog, LevelRouting) {
    struct Case {
        int32_t level;
        bool toOut, toErr;
    } cases[] = {{-1, false, false}, {0, false, false}, {1, false, false}, {2, true, false},
                 {3, true, false},   {4, false, true},  {5, false, true},  {6, false, false}};
    for (const Case& k : cases) {
        Capture c;
        ZLog::Write(k.level, "T", "f", 1, "x");
        EXPECT_EQ(k.toOut, !c.Out().empty()) << k.level;
        EXPECT_EQ(k.toErr, !c.Err().empty()) << k.level;
        if (k.toOut || k.toErr) {
            // Levels 2 to 5 are the ones that get here, so -1 and 6 never index the string; level
            // 4 picks 'E'.
            std::string letter = std::string("][") + "TDIWEF"[k.level] + "][T] x (f:1)\n";
            std::string all = c.Out() + c.Err();
            EXPECT_NE(std::string::npos, all.find(letter)) << all;
        }
    }
}

TEST(ZLog, LongMessagesAreCutToOneLine) {
    std::string big(5000, 'm');
    Capture c;
    ZLog::Write(2, "ZTest", "main", 42, "%s", big.c_str());
    c.Restore();
    ASSERT_EQ(2047u, c.Out().size());
    EXPECT_EQ('\n', c.Out().back());
    // The first newline is also the last byte, so the cut keeps the line end and the text stays
    // one line.
    EXPECT_EQ(2046u, c.Out().find('\n'));

    char buf[40];
    int32_t n = ZLog::FormatLine(buf, sizeof buf, 2, "tag", "f", 1, "0123456789012345678901234");
    // A 40-byte buffer yields 39 characters with the newline at index 38, leaving one byte spare.
    EXPECT_EQ(39, n);
    EXPECT_EQ('\n', buf[38]);
    EXPECT_EQ(0, ZLog::FormatLine(nullptr, 10, 2, "", "", 0, ""));
    EXPECT_EQ(0, ZLog::FormatLine(buf, 0, 2, "", "", 0, ""));
    EXPECT_EQ(0, ZLog::FormatLine(buf, 1, 2, "", "", 0, ""));
    EXPECT_EQ('?', ZLog::LevelLetter(9));
}

TEST(ZLog, KeepsErrnoAndDropsNestedCalls) {
    Capture c;
    // Set after the capture is built, so nothing done there can disturb the value.
    errno = EACCES;
    ZLog::Write(2, "T", "f", 1, "a");
    EXPECT_EQ(EACCES, errno);
    // A call made while this thread is inside a sink write is dropped.
    ZThreadLocals::Current().logWriting = 1;
    ZLog::Write(4, "T", "f", 1, "nested");
    ZThreadLocals::Current().logWriting = 0;
    // Either flag alone drops the call. Both have to return to 0, or this thread's later lines
    // would be dropped too.
    ZThreadLocals::Current().logNesting = 1;
    ZLog::Write(4, "T", "f", 1, "nested");
    ZThreadLocals::Current().logNesting = 0;
    c.Restore();
    EXPECT_EQ(std::string::npos, c.Out().find("nested"));
    EXPECT_EQ("", c.Err());
}

// Colour appears on a pseudo-terminal and never in a pipe or file.
TEST(ZLog, ColourOnlyOnTerminal) {
    int master = -1, slave = -1;
    ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    // Pushes out pending text first; otherwise it would end up in the terminal once descriptor 1
    // is switched.
    fflush(stdout);
    int saved = dup(1);
    dup2(slave, 1);
    ZLog::Write(3, "ZTest", "main", 42, "warn");
    dup2(saved, 1);
    close(saved);
    std::string got;
    char buf[512];
    pollfd p{master, POLLIN, 0};
    // Output may arrive in pieces, so reading goes on until a newline, or until 200 ms pass
    // without data.
    while (poll(&p, 1, 200) > 0) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
        if (got.find('\n') != std::string::npos) break;
    }
    close(slave);
    close(master);
    EXPECT_EQ(0u, got.rfind("\x1b[93m[", 0)) << got;
    // The reset code comes before the line end, and the terminal's output processing turns \n into
    // \r\n.
    EXPECT_NE(std::string::npos, got.find("[W][ZTest] warn (main:42)\x1b[0m\r\n")) << got;

    Capture c;
    ZLog::Write(3, "ZTest", "main", 42, "warn");
    EXPECT_EQ(std::string::npos, c.Out().find('\x1b'));
}

class ZLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zlog-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        m_dir = tmpl;
        m_path = m_dir + "/app.log";
    }
    // Also runs when an assertion ends a test early. A test may have stopped the writer and closed
    // the file already, so both calls must tolerate being repeated.
    void TearDown() override {
        ZLog::StopWriter();
        ZLog::CloseFile();
        ZLog::SetConsole(true);
        int rc;
        ztest::RunCommand("rm -rf '" + m_dir + "'", "", &rc);
    }
    std::string Read(const std::string& p) {
        std::string s;
        ztest::ReadFile(p, &s);
        return s;
    }
    std::string m_dir, m_path;
};

TEST_F(ZLogFile, RotatesKeepingNumberedFiles) {
    ZLog::SetConsole(false);
    // A count of 3 includes the live file: app.log, .1 and .2 may exist, .3 may not.
    ASSERT_TRUE(ZLog::OpenFile(m_path.c_str(), 500, 3));
    for (int i = 0; i < 40; ++i)
        ZLog::Write(2, "R", "f", i, "line %03d", i);
    ZLog::CloseFile();
    EXPECT_FALSE(ztest::FileExists(m_path + ".3"));
    // Joined from oldest to newest, so the line numbers should rise by one throughout.
    std::string all = Read(m_path + ".2") + Read(m_path + ".1") + Read(m_path);
    // The kept files hold the newest lines, in order, none lost between them.
    std::vector<int> seen;
    for (size_t at = 0; (at = all.find("line ", at)) != std::string::npos; at += 5)
        seen.push_back(std::stoi(all.substr(at + 5, 3)));
    ASSERT_GE(seen.size(), 10u);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i - 1] + 1, seen[i]);
    EXPECT_EQ(39, seen.back());
    // A file may run somewhat past the 500-byte limit; 100 bytes of slack cover the line that
    // crosses it.
    EXPECT_LT(Read(m_path + ".1").size(), 500u + 100);
    EXPECT_FALSE(ZLog::OpenFile(nullptr, 0, 1));
    EXPECT_FALSE(ZLog::OpenFile((m_dir + "/none/x.log").c_str(), 0, 1));
}

// Many threads through the writer: every line arrives once, and each
// thread's lines (errors written directly included) stay in order.
TEST_F(ZLogFile, WriterThreadsKeepOrder) {
    ZLog::SetConsole(false);
    ASSERT_TRUE(ZLog::OpenFile(m_path.c_str(), 0, 1));
    ASSERT_TRUE(ZLog::StartWriter(16));
    // A second start is refused while a writer is running.
    EXPECT_FALSE(ZLog::StartWriter(16));
    constexpr int kThreads = 4, kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Every 50th line is an error, which bypasses the queue and must still land between
            // its neighbours.
            for (int i = 0; i < kLines; ++i)
                ZLog::Write(i % 50 == 0 ? 4 : 2, "W", "f", 0, "t%d n%d", t, i);
        });
    for (auto& th : threads)
        th.join();
    ZLog::StopWriter();
    ZLog::CloseFile();
    std::string all = Read(m_path);
    std::vector<int> next(kThreads, 0);
    int total = 0;
    for (size_t at = 0; (at = all.find("] t", at)) != std::string::npos; ++at, ++total) {
        int t = 0, n = 0;
        ASSERT_EQ(2, sscanf(all.c_str() + at, "] t%d n%d", &t, &n));
        // next[t] is the number due from thread t, so a lost, repeated or swapped line fails here.
        EXPECT_EQ(next[t], n) << "thread " << t;
        next[t] = n + 1;
    }
    EXPECT_EQ(kThreads * kLines, total);
}

// A child forked while another thread allocates and logs can log and exit
// through the normal exit handlers.
// Not a *Threads suite: ThreadSanitizer does not support fork with threads.
TEST(ZLogFork, ChildExitsWhileOthersLog) {
    int devnull = open("/dev/null", O_WRONLY);
    fflush(stdout);
    int saved = dup(1);
    dup2(devnull, 1);
    std::atomic<bool> stop{false};
    // Keeps the log and the allocator busy while children are forked. A fork copies just the
    // calling thread, so a lock held by this one at that moment has no owner in the child to
    // release it.
    std::thread noisy([&] {
        std::string big(3000, 'z');
        while (!stop)
            ZLog::Write(2, "N", "f", 1, "%s", big.c_str());
    });
    bool allOk = ztest::ForkedChildrenExitCleanly(20, [](int i) {
        // Set before exit, where the leak check runs, and in the child's own copy of memory.
        gInForkChild = true;
        ZLog::Write(2, "C", "f", 1, "child %d", i);
        exit(0); // through the normal exit handlers
        return 0;
    });
    // The thread must end before stdout is restored, or its lines would reach the real output.
    stop = true;
    noisy.join();
    dup2(saved, 1);
    close(saved);
    close(devnull);
    // Checked after the restore so that a failure message is visible.
    EXPECT_TRUE(allOk);
}

} // namespace
