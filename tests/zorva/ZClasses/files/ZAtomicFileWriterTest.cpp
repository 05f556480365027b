#include "ZAtomicFileWriter.h"
#include "ZTestSupport.h"

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class AtomicWriterTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/zatomicwriter-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        int code = 0;
        ztest::RunCommand("rm -rf '" + dir + "'", "", &code);
    }
    std::string P(const std::string& name) const { return dir + "/" + name; }
    void Put(const std::string& name, const std::string& body) const {
        FILE* f = fopen(P(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(body.data(), 1, body.size(), f);
        fclose(f);
    }
    std::string Get(const std::string& name) const {
        std::string s;
        ztest::ReadFile(P(name), &s);
        return s;
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        closedir(d);
        return names;
    }
};

std::string RandomText(std::mt19937& rng, size_t n) {
    std::string s(n, ' ');
    for (char& c : s)
        c = char('a' + rng() % 26);
    return s;
}

// Pieces from memory and from ranges of the file being replaced (read
// through the descriptor a previous commit kept), over windows larger than
// the copy's mapping step, give exactly the joined bytes.
TEST_F(AtomicWriterTest, PiecesFromMemoryAndTheOldFileJoinExactly) {
    std::mt19937 rng(7);
    std::string old = RandomText(rng, (20u << 20) + 4097);
    ZAtomicFileWriter first;
    ZFile kept;
    ASSERT_TRUE(first.Begin(P("index").c_str(), false));
    ASSERT_TRUE(first.Write(old.data(), old.size()));
    ASSERT_TRUE(first.Commit(&kept));
    ASSERT_TRUE(kept.IsOpen());
    EXPECT_EQ(Get("index"), old);

    struct Piece {
        bool fromOld;
        uint64_t offset, length;
    };
    const Piece pieces[] = {{true, 0, 1},
                            {false, 0, 5},
                            {true, 4095, 9000000},
                            {true, 3, 0},
                            {false, 5, 1},
                            {true, old.size() - 10, 10},
                            {true, 1, old.size() - 1},
                            {false, 6, 100}};
    std::string memory = RandomText(rng, 200);
    std::string expected;
    ZAtomicFileWriter writer;
    ASSERT_TRUE(writer.Begin(P("index").c_str(), false));
    for (const Piece& p : pieces) {
        if (p.fromOld) {
            ASSERT_TRUE(writer.CopyFrom(kept, p.offset, p.length));
            expected += old.substr(p.offset, p.length);
        } else {
            ASSERT_TRUE(writer.Write(memory.data() + p.offset, p.length));
            expected += memory.substr(p.offset, p.length);
        }
    }
    // Until the commit the old file stays in place.
    EXPECT_EQ(Get("index"), old);
    ASSERT_TRUE(writer.Commit(&kept));
    EXPECT_EQ(Get("index"), expected);
    EXPECT_EQ(Names(), (std::set<std::string>{"index"}));
    // The kept descriptor now reads the new file.
    ZAtomicFileWriter again;
    ASSERT_TRUE(again.Begin(P("copy").c_str(), false));
    ASSERT_TRUE(again.CopyFrom(kept, 0, expected.size()));
    ASSERT_TRUE(again.Commit(nullptr));
    EXPECT_EQ(Get("copy"), expected);
}

// Every way of not finishing leaves the old file and no temporary: a range
// beyond the source's end, a missing source, a writer dropped before its
// commit, an explicit abandon, and a rename over a folder.
TEST_F(AtomicWriterTest, UnfinishedWritesLeaveTheOldFile) {
    Put("index", "old contents");
    Put("source", "0123456789");
    ZFile source;
    ASSERT_TRUE(source.OpenRead(P("source").c_str()));
    {
        ZAtomicFileWriter w;
        ASSERT_TRUE(w.Begin(P("index").c_str(), false));
        ASSERT_TRUE(w.Write("new", 3));
        EXPECT_FALSE(w.CopyFrom(source, 5, 6));
        EXPECT_FALSE(w.Write("more", 4)); // a failure sticks
        EXPECT_FALSE(w.Commit(nullptr));
    }
    {
        ZAtomicFileWriter w;
        ZFile closed;
        ASSERT_TRUE(w.Begin(P("index").c_str(), false));
        EXPECT_FALSE(w.CopyFrom(closed, 0, 1));
        EXPECT_FALSE(w.Commit(nullptr));
    }
    {
        ZAtomicFileWriter w;
        ASSERT_TRUE(w.Begin(P("index").c_str(), false));
        ASSERT_TRUE(w.CopyFrom(source, 0, 10));
        EXPECT_EQ(Names().size(), 3u); // the temporary, until the writer goes
    }
    {
        ZAtomicFileWriter w;
        ASSERT_TRUE(w.Begin(P("index").c_str(), false));
        ASSERT_TRUE(w.Write("x", 1));
        w.Abandon();
        EXPECT_FALSE(w.Commit(nullptr));
    }
    EXPECT_EQ(Get("index"), "old contents");
    ASSERT_EQ(mkdir(P("folder").c_str(), 0700), 0);
    ZAtomicFileWriter w;
    ASSERT_TRUE(w.Begin(P("folder").c_str(), false));
    ASSERT_TRUE(w.Write("a", 1));
    ZFile kept;
    EXPECT_FALSE(w.Commit(&kept));
    EXPECT_FALSE(kept.IsOpen());
    EXPECT_EQ(Names(), (std::set<std::string>{"index", "source", "folder"}));
}

// A disk that fills while ranges are copied (a file-size limit makes the
// writes past 4 KiB fail) leaves the old file whole.
TEST_F(AtomicWriterTest, FullDiskDuringACopyKeepsTheOldFile) {
    std::string big(100000, 'b');
    Put("source", big);
    Put("keep", "old contents");
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        auto attempt = [&] {
            ZFile source;
            ZAtomicFileWriter w; // dropped on failure: the temporary goes
            return source.OpenRead(P("source").c_str()) && w.Begin(P("keep").c_str(), false) &&
                   w.Write("head", 4) && w.CopyFrom(source, 0, big.size()) && w.Commit(nullptr);
        };
        _exit(attempt() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Get("keep"), "old contents");
    EXPECT_EQ(Names(), (std::set<std::string>{"keep", "source"}));
}

} // namespace
