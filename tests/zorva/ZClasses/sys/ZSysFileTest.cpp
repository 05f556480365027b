/*
 * Runs the file calls on real files and checks the outcome by other means: reading the file back,
 * calling the system directly, or asking Python and the stat command. Tests of the fixture each
 * work in a fresh temporary directory that is removed afterwards. The last test needs no
 * directory; it closes the standard descriptors in a forked child. Throughout, a successful open
 * means a descriptor above 2, because 0 to 2 are kept for the standard streams.
 */
#include "ZSysFile.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ZSysFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array, and the
        // path is copied only after the call.
        char tmpl[] = "/tmp/zsysfile-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        m_dir = tmpl;
    }
    void TearDown() override {
        int rc;
        ztest::RunCommand("rm -rf '" + m_dir + "'", "", &rc);
    }
    // The result is a temporary string, so its c_str() may be used only within the statement that
    // calls this.
    std::string P(const char* name) const { return m_dir + "/" + name; }
    // Creates the file or empties an existing one, then expects a single write to take the whole
    // text. A failed assertion leaves this helper only; the calling test goes on.
    void Put(const char* name, const std::string& text) const {
        int fd = ZSysOpen(P(name).c_str(), kZSysOpenWrite | kZSysOpenCreate | kZSysOpenTruncate);
        ASSERT_GT(fd, 2);
        ASSERT_EQ(int64_t(text.size()), ZSysWrite(fd, text.data(), int64_t(text.size())));
        ZSysClose(fd);
    }
    std::string Get(const char* name) const {
        std::string s;
        ztest::ReadFile(P(name), &s);
        return s;
    }
    std::string m_dir;
};

// Each flag set against an existing and a missing file: whether the open
// succeeds, and what the file holds after writing "X" through it.
TEST_F(ZSysFileTest, OpenFlagTable) {
    // In these flags 0x10 creates a missing file, 0x20 empties an existing one, 0x40 appends and
    // 0x80 refuses an existing one. Appending makes even 0x41 writable, while 0x21, emptying with
    // read access only, opens nothing. For 0x92 the null is not looked at, since the existing file
    // does not open.
    struct Case {
        uint32_t flags;
        bool existingOpens, missingOpens;
        const char* afterWrite; // on the existing "abc"; null: not writable
    } cases[] = {
        {0x01, true, false, nullptr}, {0x02, true, false, "Xbc"},    {0x04, true, false, "Xbc"},
        {0x12, true, true, "Xbc"},    {0x32, true, true, "X"},       {0x92, false, true, nullptr},
        {0x41, true, false, "abcX"},  {0x42, true, false, "abcX"},   {0x52, true, true, "abcX"},
        {0x22, true, false, "X"},     {0x21, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        // Both files are put back for each case, because the case before may have changed "e" or
        // created "m".
        Put("e", "abc");
        unlink(P("m").c_str());
        int fd = ZSysOpen(P("e").c_str(), c.flags);
        EXPECT_EQ(c.existingOpens, fd > 2);
        if (fd > 2) {
            int64_t w = ZSysWrite(fd, "X", 1);
            EXPECT_EQ(c.afterWrite != nullptr, w == 1);
            ZSysClose(fd);
            if (c.afterWrite) {
                EXPECT_EQ(c.afterWrite, Get("e"));
            }
        }
        int fm = ZSysOpen(P("m").c_str(), c.flags);
        EXPECT_EQ(c.missingOpens, fm > 2);
        ZSysClose(fm);
    }
    EXPECT_EQ(-1, ZSysOpen(nullptr, 0x12));
}

TEST_F(ZSysFileTest, DescriptorsAreCloseOnExecAndModesApply) {
    // Neither 0600 here nor 0700 below gives group or others anything, so a usual umask takes
    // nothing away and the modes can be compared exactly.
    int fd = ZSysOpenMode(P("secret").c_str(), 0x92, 0600);
    ASSERT_GT(fd, 2);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    ZSysClose(fd);
    struct stat st;
    ASSERT_EQ(0, stat(P("secret").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    ASSERT_TRUE(ZSysMkdir(P("d").c_str()));
    ASSERT_EQ(0, stat(P("d").c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    // A directory that already exists counts as failure, and missing parents are not created.
    EXPECT_FALSE(ZSysMkdir(P("d").c_str()));
    EXPECT_FALSE(ZSysMkdir(P("no/such").c_str()));
}

TEST_F(ZSysFileTest, WriteCallsRefuseBadArguments) {
    int fd = ZSysOpen(P("w").c_str(), 0x12);
    ASSERT_GT(fd, 2);
    EXPECT_EQ(-1, ZSysWrite(-1, "a", 1));
    EXPECT_EQ(-1, ZSysWrite(0, "a", 1));
    // The two write calls differ on null data: ZSysWrite returns 0, ZSysPwrite -1. A length of 0
    // gives 0 from both.
    EXPECT_EQ(0, ZSysWrite(fd, nullptr, 1));
    EXPECT_EQ(0, ZSysWrite(fd, "a", 0));
    EXPECT_EQ(-1, ZSysPwrite(fd, "a", -1, 0));
    EXPECT_EQ(-1, ZSysPwrite(fd, "a", 1, -1));
    EXPECT_EQ(-1, ZSysPwrite(fd, nullptr, 1, 0));
    EXPECT_EQ(0, ZSysPwrite(fd, "a", 0, 0));
    // Three bytes at offset 5 of the empty file leave a gap that reads as zeros. "ab" then fills
    // offsets 0 and 1, so offsets 2 to 4 stay zero and the end is at 8.
    EXPECT_EQ(3, ZSysPwrite(fd, "xyz", 3, 5));
    EXPECT_EQ(2, ZSysPwrite(fd, "ab", 2, 0));
    EXPECT_FALSE(ZSysFsync(0));
    EXPECT_TRUE(ZSysFsync(fd));
    EXPECT_EQ(8, ZSysSeek(fd, 0, 2));
    ZSysClose(fd);
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    EXPECT_EQ(std::string("ab\0\0\0xyz", 8), Get("w"));
}

TEST_F(ZSysFileTest, RenameReplacesAndRemoveCalls) {
    Put("a", "new");
    Put("b", "old");
    EXPECT_TRUE(ZSysRename(P("a").c_str(), P("b").c_str()));
    EXPECT_EQ("new", Get("b"));
    EXPECT_FALSE(ZSysRename(nullptr, P("b").c_str()));
    // The first rename moved "a" away, so this one has no source.
    EXPECT_FALSE(ZSysRename(P("a").c_str(), P("c").c_str()));
    ASSERT_TRUE(ZSysMkdir(P("d").c_str()));
    Put("d/f", "x");
    EXPECT_FALSE(ZSysRmdir(P("d").c_str()));
    EXPECT_TRUE(ZSysUnlink(P("d/f").c_str()));
    EXPECT_TRUE(ZSysRmdir(P("d").c_str()));
    EXPECT_TRUE(ZSysFsyncDir(m_dir.c_str()));
    EXPECT_FALSE(ZSysUnlink(P("d").c_str()));
}

// Ranges of a source several times the copy's pipe long, at odd offsets,
// appended to a target that already holds bytes: through the kernel, and
// through the mapping where the target refuses splicing (opened for
// appending). The result is the bytes written whole; the source's own
// position does not move. A range past the end, a source not open for
// reading and a target not open for writing fail.
TEST_F(ZSysFileTest, CopyFileRangeGivesTheBytesOfTheRange) {
    std::string source(3 * (1 << 20) + 12345, '\0');
    // The fixed seed gives the same bytes on each run. The top byte of the state is used because
    // the low bits of such a generator repeat after short cycles, which could hide a copy from the
    // wrong offset.
    uint32_t state = 12345;
    for (char& c : source) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 24);
    }
    Put("source", source);
    const uint64_t size = source.size();
    // An empty range is accepted up to and including the end of the source, but not at size + 1.
    // The range at size - 5 for 6 runs one byte past the end.
    struct Case {
        uint64_t offset, length;
        bool ok;
    } cases[] = {
        {0, size, true},      {1, (1 << 20) + 1, true}, {4095, 2 * (1 << 20) + 7, true},
        {size - 1, 1, true},  {size, 0, true},          {17, 0, true},
        {size - 5, 6, false}, {size + 1, 0, false},
    };
    int from = ZSysOpen(P("source").c_str(), kZSysOpenRead);
    ASSERT_GT(from, 2);
    // Parks the source at 100, so a copy that reads through the descriptor's own position would
    // show in the check after each case.
    ASSERT_EQ(100, ZSysSeek(from, 100, 0));
    for (uint32_t targetFlags : {kZSysOpenWrite, kZSysOpenWrite | kZSysOpenAppend}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "flags " << targetFlags << " at " << c.offset << " for " << c.length);
            Put("target", "head");
            int to = ZSysOpen(P("target").c_str(), targetFlags);
            ASSERT_GT(to, 2);
            // The copy lands at the target's position, so without this seek the plain write target
            // would have "head" overwritten.
            ASSERT_EQ(4, ZSysSeek(to, 0, 2));
            EXPECT_EQ(c.ok, ZSysCopyFileRange(from, c.offset, c.length, to));
            ZSysClose(to);
            // A refused range must leave the target as it was, so no part of it may be written
            // before the failure.
            EXPECT_EQ(c.ok ? "head" + source.substr(c.offset, c.length) : "head", Get("target"));
            EXPECT_EQ(100, ZSysSeek(from, 0, 1));
        }
    }
    // Emptied first, so the final check can tell that none of the refused copies wrote anything.
    Put("target", "");
    int writeOnly = ZSysOpen(P("source").c_str(), kZSysOpenWrite);
    int to = ZSysOpen(P("target").c_str(), kZSysOpenWrite);
    int readOnly = ZSysOpen(P("target").c_str(), kZSysOpenRead);
    EXPECT_FALSE(ZSysCopyFileRange(writeOnly, 0, 10, to));
    EXPECT_FALSE(ZSysCopyFileRange(from, 0, 10, readOnly));
    EXPECT_FALSE(ZSysCopyFileRange(from, 0, 10, -1));
    EXPECT_EQ("", Get("target"));
    for (int fd : {from, writeOnly, to, readOnly})
        ZSysClose(fd);
}

// Python's os.stat/os.lstat read the same entries.
TEST_F(ZSysFileTest, StatAgreesWithPython) {
    Put("file.txt", std::string(1234, 'x'));
    Put(".hidden", "h");
    ASSERT_TRUE(ZSysMkdir(P("dir").c_str()));
    // The links cover an absolute target, a relative one resolved from the link's own directory,
    // and a missing one, where stat fails but lstat succeeds.
    ASSERT_EQ(0, symlink(P("dir").c_str(), P("dirlink").c_str()));
    ASSERT_EQ(0, symlink("file.txt", P("filelink").c_str()));
    ASSERT_EQ(0, symlink("missing", P("broken").c_str()));

    const char* names[] = {"file.txt", ".hidden", "dir", "dirlink", "filelink", "broken"};
    for (const char* name : names) {
        for (bool follow : {true, false}) {
            SCOPED_TRACE(std::string(name) + (follow ? " stat" : " lstat"));
            int rc = -1;
            // The script gets no argument, so it reads the path from its standard input.
            std::string out = ztest::RunPython("import os,stat,sys\n"
                                               "p=sys.argv[1] if len(sys.argv)>1 else input()\n"
                                               "try:\n"
                                               " s=os.stat(p) if " +
                                                   std::string(follow ? "True" : "False") +
                                                   " else os.lstat(p)\n"
                                                   "except OSError:\n"
                                                   " print('none');sys.exit()\n"
                                                   "l=stat.S_ISLNK(s.st_mode)\n"
                                                   "d=stat.S_ISDIR(s.st_mode)\n"
                                                   "print(int(d and not l),int(not d and not "
                                                   "l),int(l),s.st_size,int(s.st_mtime))\n",
                                               P(name) + "\n", &rc);
            ZFileStat st;
            bool ok = follow ? ZSysStat(P(name).c_str(), &st) : ZSysLstat(P(name).c_str(), &st);
            if (out == "none\n") {
                EXPECT_FALSE(ok);
                continue;
            }
            ASSERT_TRUE(ok);
            char mine[128];
            // Printed in the script's own format so one comparison covers all five fields:
            // "file.txt" gives "0 1 0 1234" and then its write time in seconds.
            snprintf(mine, sizeof mine, "%d %d %d %llu %lld\n", st.isDir, st.isFile, st.isLink,
                     (unsigned long long)st.size, (long long)st.writeTime);
            EXPECT_EQ(out, mine);
            EXPECT_EQ(name[0] == '.', st.isHidden);
        }
    }
    // Creation time is the birth time where the file system keeps one.
    int rc = -1;
    std::string birth = ztest::RunCommand("stat -c %W '" + P("file.txt") + "'", "", &rc);
    ZFileStat created;
    ASSERT_TRUE(ZSysStat(P("file.txt").c_str(), &created));
    // Where the birth time is unknown or the command fails, the expected value is taken from the
    // result itself, so the comparison then holds for any value.
    int64_t expectBirth =
        rc == 0 && std::stoll(birth) > 0 ? std::stoll(birth) : created.creationTime;
    EXPECT_EQ(expectBirth, created.creationTime);

    EXPECT_TRUE(ZSysIsLink(P("dirlink").c_str()));
    EXPECT_TRUE(ZSysIsLink(P("broken").c_str()));
    EXPECT_FALSE(ZSysIsLink(P("dir").c_str()));
    EXPECT_FALSE(ZSysIsLink(""));
    ZFileStat st;
    EXPECT_FALSE(ZSysStat(nullptr, &st));
    EXPECT_FALSE(ZSysStat(P("dir").c_str(), nullptr));
}

// A process started with fds 0-2 closed must not hand them to files.
TEST(ZSysStdDescriptors, ClosedStandardDescriptorsAreRefilled) {
    // Done in a child, because closing these descriptors here would cut off the test program's own
    // output.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(0);
        close(1);
        close(2);
        // Must come before the open: the system hands out the lowest free number, so the file
        // would otherwise become descriptor 0.
        ZSysReserveStdDescriptors();
        int fd = ZSysOpen("/proc/self/status", kZSysOpenRead);
        bool ok = fd > 2 && fcntl(0, F_GETFD) != -1 && fcntl(2, F_GETFD) != -1;
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // program.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
