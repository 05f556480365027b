/*
 * Checks path text handling, plain and atomic file writing, directory walking and file mapping
 * against real files in a scratch folder. The fixture makes a new folder before each test; helpers
 * put files in, read them back and list the names. The atomic write tests share one pattern:
 * provoke a commit or a failure, then compare both the target's contents and the folder listing,
 * so that a temporary left behind shows up as an extra name. Failures of a full disk are provoked
 * in a forked child, while the parent inspects the folder afterwards. The walker is compared with
 * Python's os.walk over the same tree.
 */
#include "ZFile.h"
#include "ZAtomicFileWriter.h"
#include "ZDirWalker.h"
#include "ZFileSystem.h"
#include "ZMappedFile.h"
#include "ZPath.h"
#include "ZTestSupport.h"

#include "ZTestText.h"
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The length is passed explicitly, so bytes after a NUL reach the ZString too; the size has to fit
// in an int32_t.
ZString Z(const std::string& s) {
    return ZString::FromData(s.data(), int32_t(s.size()));
}
using ztest::Str;

// A private scratch folder per test, removed afterwards.
class FileTest : public ::testing::Test {
protected:
    // Holds no trailing slash: P() adds one, and Record() cuts the root's length plus one
    // character to get a relative path.
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/zfiletest-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        int code = 0;
        ztest::RunCommand("rm -rf '" + dir + "'", "", &code);
    }
    std::string P(const std::string& name) const { return dir + "/" + name; }
    // The assertion returns from Put alone: when the file can't be opened the test is marked
    // failed but its body goes on. An existing file of that name is truncated.
    void Put(const std::string& name, const std::string& body) const {
        FILE* f = fopen(P(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(body.data(), 1, body.size(), f);
        fclose(f);
    }
    // The result of ReadFile is dropped here, so tests that care which files exist compare Names()
    // as well.
    std::string Get(const std::string& name) const {
        std::string s;
        ztest::ReadFile(P(name), &s);
        return s;
    }
    // Skipping names with a leading dot drops "." and "..", and hidden files with them. The
    // writer's temporaries still show, because their names begin with the target's name, as in
    // "index.tmp-...".
    std::set<std::string> Names() const {
        std::set<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        closedir(d);
        return names;
    }
};

TEST(ZPath, TextOperations) {
    // An absolute second part, with a leading slash or a drive letter, replaces the base. A
    // separator is added just when the base doesn't end in a slash or backslash, and an empty side
    // yields the other one unchanged. Backslashes inside the second part are kept.
    struct JoinCase {
        const char* base;
        const char* rel;
        const char* want;
    } joins[] = {
        {"/data", "a\\b", "/data/a\\b"}, {"/data/", "x", "/data/x"}, {"C:\\d\\", "x", "C:\\d\\x"},
        {"/data", "/abs", "/abs"},       {"/data", "", "/data"},     {"", "rel", "rel"},
        {"/data", "c:/x", "c:/x"},
    };
    for (auto& c : joins) {
        ZString out;
        ZPath::Join(out, Z(c.base), Z(c.rel));
        EXPECT_EQ(Str(out), c.want) << c.base << " + " << c.rel;
    }
    // Both functions cut after the last slash or backslash, so the two results joined give the
    // path back: "/a/b.txt" splits into "/a/" and "b.txt", and "/a/" leaves an empty base name.
    struct NameCase {
        const char* path;
        const char* base;
        const char* dir;
    } names[] = {
        {"name", "name", ""}, {"/a/b.txt", "b.txt", "/a/"},
        {"a\\b", "b", "a\\"}, {"/a/", "", "/a/"},
        {"", "", ""},
    };
    for (auto& c : names) {
        ZString b, d;
        ZPath::BaseName(b, Z(c.path));
        ZPath::DirName(d, Z(c.path));
        EXPECT_EQ(Str(b), c.base) << c.path;
        EXPECT_EQ(Str(d), c.dir) << c.path;
    }
}

TEST(ZPath, DataDirOverrideAndXdg) {
    // The limit lies between these two: 1023 characters are accepted and 1024 refused. The refused
    // call leaves the earlier override in force, which is why both folders still read as the long
    // name.
    std::string longest(1023, 'x'), tooLong(1024, 'y');
    EXPECT_TRUE(ZPath::SetDataDirOverride(longest.c_str()));
    EXPECT_FALSE(ZPath::SetDataDirOverride(tooLong.c_str()));
    ZString d;
    ZPath::DataDir(d);
    EXPECT_EQ(Str(d), longest);
    ZPath::LocalDataDir(d);
    EXPECT_EQ(Str(d), longest);
    // Null lifts the override. It outlives the call that set it, so leaving it in place would
    // redirect every later user of the data folder in this process.
    EXPECT_TRUE(ZPath::SetDataDirOverride(nullptr));
    ZPath::DataDir(d);
    EXPECT_NE(Str(d), longest);
    // The default folder ends in a slash, whereas an override comes back exactly as it was given.
    EXPECT_EQ(d.CStr()[d.Length() - 1], '/');
    // Ties the test to the name of its own executable: renaming the test binary means changing
    // this string.
    ZString exe;
    ZPath::ExePath(exe);
    EXPECT_NE(Str(exe).find("zorva_base_tests"), std::string::npos);
}

TEST_F(FileTest, ReadAllAndReadText) {
    Put("empty", "");
    // The count is 6 + 1 + 5 = 12; without it the string would end at the NUL and the file would
    // hold just "before".
    Put("nul", std::string("before\0after", 12));
    Put("big", std::string(100, 'b'));
    EXPECT_EQ(ZFile::ReadAll(P("empty").c_str()).Size(), 0);
    EXPECT_EQ(ZFile::ReadAll(P("missing").c_str()).Size(), 0);
    EXPECT_EQ(ZFile::ReadAll(P("big").c_str()).Size(), 100);
    ZString text;
    ZFileSystem::ReadText(text, Z(P("nul")), 1000);
    EXPECT_EQ(Str(text), "before");
    // The limit is inclusive: the 100-byte file is too large for 99 and fits 100. The text still
    // held "before" from the previous read, so its zero length proves that a refusal clears the
    // output.
    EXPECT_EQ(ZFileSystem::ReadTextStatus(text, Z(P("big")), 99), ZFileSystem::kReadTooLarge);
    EXPECT_EQ(text.Length(), 0);
    EXPECT_EQ(ZFileSystem::ReadTextStatus(text, Z(P("big")), 100), ZFileSystem::kReadOk);
    EXPECT_EQ(ZFileSystem::ReadTextStatus(text, Z(P("missing")), 100), ZFileSystem::kReadMissing);
    // The bytes whole, NUL and all, for callers that read the encoding first.
    ZBytes bytes;
    EXPECT_EQ(ZFileSystem::ReadBytesStatus(bytes, Z(P("nul")), 12), ZFileSystem::kReadOk);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Size())),
              std::string("before\0after", 12));
    // One byte under the file's 12 is refused, and the 12 bytes from the read above must be gone
    // from the output. An empty file has a status of its own, distinct from a missing one.
    EXPECT_EQ(ZFileSystem::ReadBytesStatus(bytes, Z(P("nul")), 11), ZFileSystem::kReadTooLarge);
    EXPECT_EQ(bytes.Size(), 0);
    EXPECT_EQ(ZFileSystem::ReadBytesStatus(bytes, Z(P("empty")), 11), ZFileSystem::kReadEmpty);
    EXPECT_EQ(ZFileSystem::ReadBytesStatus(bytes, Z(P("missing")), 11), ZFileSystem::kReadMissing);
}

TEST_F(FileTest, FileReadWriteAndDispositions) {
    ZFile f;
    // A file that was never opened refuses the write instead of reporting success.
    EXPECT_FALSE(f.WriteData("x", 1));
    ASSERT_TRUE(f.OpenWrite(P("a").c_str(), kZFileCreateNew));
    EXPECT_TRUE(f.WriteData("hello", 5));
    f.Close();
    // The dispositions differ in what they demand: create-new refuses a name that exists,
    // open-existing refuses one that doesn't. Open-always takes the existing file without
    // truncating it, so after SeekEnd the six new bytes land behind "hello".
    EXPECT_FALSE(f.OpenWrite(P("a").c_str(), kZFileCreateNew));
    EXPECT_FALSE(f.OpenWrite(P("none").c_str(), kZFileOpenExisting));
    ASSERT_TRUE(f.OpenWrite(P("a").c_str(), kZFileOpenAlways));
    ASSERT_TRUE(f.SeekEnd());
    EXPECT_TRUE(f.WriteData(" world", 6));
    f.Close();
    EXPECT_EQ(Get("a"), "hello world");
    ASSERT_TRUE(f.OpenRead(P("a").c_str()));
    int32_t n = 0;
    // The count reports what was really read. Of the 11 bytes the first read takes 5, the second
    // asks for 100 and gets the remaining 6, and the third gets 0 at the end.
    ZBytes first = f.Read(5, &n);
    EXPECT_EQ(n, 5);
    ZBytes rest = f.Read(100, &n);
    EXPECT_EQ(n, 6);
    f.Read(10, &n);
    EXPECT_EQ(n, 0);
    // Into the caller's block: whole pieces, the short rest, then nothing.
    ASSERT_TRUE(f.OpenRead(P("a").c_str()));
    char block[8] = {};
    // Reopening started again at byte 0, and a request for zero bytes doesn't move the position:
    // the next read still begins with "hello wo".
    EXPECT_EQ(f.ReadInto(block, 0), 0);
    EXPECT_EQ(f.ReadInto(block, 8), 8);
    EXPECT_EQ(std::string(block, 8), "hello wo");
    // 11 - 8 = 3 bytes are left, so just the first three characters of the block are compared.
    EXPECT_EQ(f.ReadInto(block, 8), 3);
    EXPECT_EQ(std::string(block, 3), "rld");
    EXPECT_EQ(f.ReadInto(block, 8), 0);
    f.Close();
    // A closed file gives -1, so a caller can tell an error from the 0 that means end of file.
    EXPECT_EQ(f.ReadInto(block, 8), -1);
}

TEST_F(FileTest, WriteAtomicModesAndLeftovers) {
    std::string big(2621440, 'z'); // 2.5 MiB: three chunks
    ASSERT_TRUE(ZFileSystem::WriteAtomic(P("t").c_str(), big.data(), uint32_t(big.size()), false));
    EXPECT_EQ(Get("t"), big);
    struct stat st;
    ASSERT_EQ(stat(P("t").c_str(), &st), 0);
    // A file that didn't exist before is created readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Replacing keeps the mode the user gave the file.
    chmod(P("t").c_str(), 0640);
    // The rename puts a new file in the old one's place, so the mode has to be carried over. 0640
    // differs from the 0600 of a fresh file, so a lost mode would show.
    ASSERT_TRUE(ZFileSystem::WriteAtomicString(Z(P("t")), Z("new")));
    ASSERT_EQ(stat(P("t").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Get("t"), "new");
    // Null data is valid with length 0 and makes an empty file; with length 5 it is refused, and
    // the listing at the end shows that no "x" was created.
    ASSERT_TRUE(ZFileSystem::WriteAtomic(P("empty").c_str(), nullptr, 0, false));
    EXPECT_EQ(Get("empty"), "");
    EXPECT_FALSE(ZFileSystem::WriteAtomic(P("x").c_str(), nullptr, 5, false));
    // Renaming over a folder fails: the temporary must go too.
    mkdir(P("folder").c_str(), 0700);
    EXPECT_FALSE(ZFileSystem::WriteAtomic(P("folder").c_str(), "a", 1, false));
    EXPECT_EQ(Names(), (std::set<std::string>{"t", "empty", "folder"}));
}

// Runs `attempt` in a child whose writes past 4 KiB fail, as on a full disk;
// true when the attempt reported the failure.
template <typename F>
bool FailsWhenTheDiskIsFull(F attempt) {
    // The limit is set in a child because it lasts for the life of a process and would hit the
    // tests that follow. The child has a copy of the memory, so the attempt can use what it
    // captured, and its file changes are visible to the parent.
    pid_t pid = fork();
    if (pid == 0) {
        // By default this signal kills a process that writes past its limit; when it is ignored,
        // the write returns an error that the code under test can handle.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        // _exit skips the exit handlers and stream flushing that belong to the parent's test run.
        // The attempt has already returned, so the destructors of its local writers have run. Exit
        // code 0 stands for a reported failure.
        _exit(attempt() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal doesn't count as having reported the failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(FileTest, WriteAtomicFullDiskKeepsOldFile) {
    Put("keep", "old contents");
    EXPECT_TRUE(FailsWhenTheDiskIsFull([&] {
        std::string big(100000, 'n');
        return ZFileSystem::WriteAtomic(P("keep").c_str(), big.data(), uint32_t(big.size()), false);
    }));
    EXPECT_EQ(Get("keep"), "old contents");
    EXPECT_EQ(Names(), (std::set<std::string>{"keep"}));
}

// With a fixed seed the generator gives the same letters on each run, so a failure can be
// repeated.
std::string RandomText(std::mt19937& rng, size_t n) {
    std::string s(n, ' ');
    for (char& c : s)
        c = char('a' + rng() % 26);
    return s;
}

// Pieces from memory and from ranges of the file being replaced (read
// through the descriptor a previous commit kept), over windows larger than
// the copy's mapping step, give exactly the joined bytes.
TEST_F(FileTest, PiecesFromMemoryAndTheOldFileJoinExactly) {
    std::mt19937 rng(7);
    // 20 MiB plus 4097 bytes is one byte more than a multiple of 4096, so the file's end falls
    // just inside a page.
    std::string old = RandomText(rng, (20u << 20) + 4097);
    ZAtomicFileWriter first;
    ZFile kept;
    ASSERT_TRUE(first.Begin(P("index").c_str(), false));
    ASSERT_TRUE(first.Write(old.data(), old.size()));
    ASSERT_TRUE(first.Commit(&kept));
    ASSERT_TRUE(kept.IsOpen());
    EXPECT_EQ(Get("index"), old);

    // The offset counts within the old file when fromOld is set, and within the memory block
    // otherwise.
    struct Piece {
        bool fromOld;
        uint64_t offset, length;
    };
    // The ranges overlap and jump backwards, so the copy can't rely on a running file position.
    // They include a start one byte before a page boundary, a length of zero, the last ten bytes,
    // and the whole file but its first byte.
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
    // The descriptor that served as the source is also the one replaced, so the commit has to come
    // after the last copy from it.
    ASSERT_TRUE(writer.Commit(&kept));
    EXPECT_EQ(Get("index"), expected);
    EXPECT_EQ(Names(), (std::set<std::string>{"index"}));
    // The kept descriptor now reads the new file.
    ZAtomicFileWriter again;
    ASSERT_TRUE(again.Begin(P("copy").c_str(), false));
    // The joined pieces come to 29,975,733 bytes, more than the 20,975,617 of the old file; a
    // descriptor still on the old file couldn't supply them.
    ASSERT_TRUE(again.CopyFrom(kept, 0, expected.size()));
    ASSERT_TRUE(again.Commit(nullptr));
    EXPECT_EQ(Get("copy"), expected);
}

// Every way of not finishing leaves the old file and no temporary: a range
// beyond the source's end, a missing source, a writer dropped before its
// commit, an explicit abandon, and a rename over a folder.
TEST_F(FileTest, UnfinishedWritesLeaveTheOldFile) {
    Put("index", "old contents");
    Put("source", "0123456789");
    ZFile source;
    ASSERT_TRUE(source.OpenRead(P("source").c_str()));
    {
        ZAtomicFileWriter w;
        ASSERT_TRUE(w.Begin(P("index").c_str(), false));
        ASSERT_TRUE(w.Write("new", 3));
        // Bytes 5 to 10 are asked for, but the ten-byte source ends at index 9. The range is
        // refused rather than cut short.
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
        // The three names are the index, the source and the one temporary.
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
    // Begin and Write succeed, since the temporary is a file of its own beside the folder; the
    // rename in Commit is what fails. The output file must then stay closed. The final listing
    // also covers the four writers above.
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
TEST_F(FileTest, FullDiskDuringACopyKeepsTheOldFile) {
    std::string big(100000, 'b');
    Put("source", big);
    Put("keep", "old contents");
    // The source was written before the fork, free of the limit. The four bytes of "head" fit
    // under 4096, so it is the copy that runs into it.
    EXPECT_TRUE(FailsWhenTheDiskIsFull([&] {
        ZFile source;
        ZAtomicFileWriter w; // dropped on failure: the temporary goes
        return source.OpenRead(P("source").c_str()) && w.Begin(P("keep").c_str(), false) &&
               w.Write("head", 4) && w.CopyFrom(source, 0, big.size()) && w.Commit(nullptr);
    }));
    EXPECT_EQ(Get("keep"), "old contents");
    EXPECT_EQ(Names(), (std::set<std::string>{"keep", "source"}));
}

// A clean-up after a crash tells the writer's temporaries by name, and
// leaves alone the ones a writer of this process still holds.
TEST_F(FileTest, TemporariesAreKnownByNameAndHeldWhileWritten) {
    const std::string hex(32, 'a');
    const struct {
        std::string name;
        bool temporary;
    } names[] = {
        {"mail_index.jsonl.tmp-" + hex, true},
        {"x.tmp-0123456789abcdef0123456789abcdef", true},
        {".tmp-" + hex, false},                   // nothing before it
        {"x.tmp-" + std::string(31, 'a'), false}, // too short
        {"x.tmp-" + std::string(33, 'a'), false}, // too long
        {"x.tmp-" + std::string(32, 'A'), false}, // upper case is not ours
        {"x.tmp-" + std::string(31, 'a') + "g", false},
        {"x.old-" + hex, false},
        {"d/x.tmp-" + hex, false}, // a file name, not a path
        {"notes.tmp", false},
    };
    for (const auto& n : names)
        EXPECT_EQ(ZAtomicFileWriter::IsTemporaryName(n.name.c_str()), n.temporary) << n.name;
    EXPECT_FALSE(ZAtomicFileWriter::IsTemporaryName(nullptr));

    // Searching backwards from position 0 is a prefix test. The first match is returned, so a
    // target should have one temporary at a time; no match gives an empty string.
    auto temporaryOf = [&](const std::string& target) {
        for (const std::string& name : Names())
            if (name.rfind(target + ".tmp-", 0) == 0) return name;
        return std::string();
    };
    ZAtomicFileWriter first, second;
    ASSERT_TRUE(first.Begin(P("a").c_str(), false));
    ASSERT_TRUE(second.Begin(P("b").c_str(), false));
    // The names must be taken now: once a writer commits, its temporary name is gone from the
    // folder.
    std::string a = temporaryOf("a"), b = temporaryOf("b");
    ASSERT_TRUE(ZAtomicFileWriter::IsTemporaryName(a.c_str())) << a;
    EXPECT_TRUE(ZAtomicFileWriter::IsHeld(a.c_str()));
    EXPECT_TRUE(ZAtomicFileWriter::IsHeld(b.c_str()));
    ASSERT_TRUE(first.Write("1", 1));
    ASSERT_TRUE(first.Commit(nullptr));
    // Each writer releases its own name alone: committing the first leaves the second's held.
    EXPECT_FALSE(ZAtomicFileWriter::IsHeld(a.c_str()));
    EXPECT_TRUE(ZAtomicFileWriter::IsHeld(b.c_str()));
    second.Abandon();
    EXPECT_FALSE(ZAtomicFileWriter::IsHeld(b.c_str()));
    {
        ZAtomicFileWriter dropped;
        ASSERT_TRUE(dropped.Begin(P("c").c_str(), false));
        std::string c = temporaryOf("c");
        EXPECT_TRUE(ZAtomicFileWriter::IsHeld(c.c_str()));
        ZAtomicFileWriter reused; // a writer begun again holds only its new name
        ASSERT_TRUE(reused.Begin(P("d").c_str(), false));
        std::string d1 = temporaryOf("d");
        // Beginning again gives up the first temporary. The listing at the end, which holds just
        // "a", shows that it was removed from disk too.
        ASSERT_TRUE(reused.Begin(P("d").c_str(), false));
        EXPECT_FALSE(ZAtomicFileWriter::IsHeld(d1.c_str()));
        EXPECT_TRUE(ZAtomicFileWriter::IsHeld(temporaryOf("d").c_str()));
        // Carries the name out of the block, so it can be asked about after the writer is
        // destroyed.
        b = c;
    }
    EXPECT_FALSE(ZAtomicFileWriter::IsHeld(b.c_str()));
    EXPECT_FALSE(ZAtomicFileWriter::IsHeld(""));
    EXPECT_EQ(Names(), (std::set<std::string>{"a"}));
}

TEST_F(FileTest, RandomSuffix) {
    ZString a, b;
    ZFileSystem::RandomSuffix(a, nullptr);
    ZFileSystem::RandomSuffix(b, ".old-");
    // Five characters of prefix, ".tmp-" when null is passed, and 32 hex digits make 37.
    EXPECT_EQ(a.Length(), 5 + 32);
    EXPECT_EQ(Str(a).rfind(".tmp-", 0), 0u);
    EXPECT_EQ(Str(b).rfind(".old-", 0), 0u);
    EXPECT_EQ(Str(a).find_first_not_of("0123456789abcdef", 5), std::string::npos);
}

// Sets make the comparison independent of the order in which entries are reported. The root must
// be the same text that is passed to Walk.
struct Seen {
    std::set<std::string> dirs, files;
    std::string root;
};

// With root "/tmp/r", the path "/tmp/r/a/one" is recorded as "a/one". Returning true lets the walk
// go on.
bool Record(const ZDirWalkEntry& e, void* user) {
    auto* seen = static_cast<Seen*>(user);
    std::string rel = std::string(e.path).substr(seen->root.size() + 1);
    (e.isDirectory ? seen->dirs : seen->files).insert(rel);
    return true;
}

TEST_F(FileTest, WalkerAgreesWithOsWalk) {
    // Parents come before their children, because mkdir creates one level at a time.
    for (const char* d : {"a", "a/b", "a/b/c", ".hidden", "a/.h2"})
        mkdir(P(d).c_str(), 0700);
    for (const char* f : {"top.txt", "a/one", "a/b/two", "a/b/c/three", ".hidden/x", "a/.dot"})
        Put(f, "12345");
    symlink(P("a").c_str(), P("a/b/loop").c_str()); // link to a folder: reported, not entered
    symlink(P("top.txt").c_str(), P("a/flink").c_str());
    symlink(P("nowhere").c_str(), P("a/broken").c_str());
    // Depth 0 means no limit, 1 reports just the root's own entries, and 2 adds those of its
    // direct subfolders.
    for (int maxDepth : {0, 1, 2}) {
        Seen seen;
        seen.root = dir;
        ZDirWalker w;
        w.SetMaxDepth(maxDepth);
        ASSERT_TRUE(w.Walk(dir.c_str(), Record, &seen));
        // The names are printed before the pruning, so folders at the depth limit are still
        // reported though not entered. The list is emptied in place because os.walk reads that
        // same list to decide where to descend.
        const std::string script =
            "import os, sys\nroot, depth = sys.argv[1], int(sys.argv[2])\n"
            "for top, dirs, files in os.walk(root):\n"
            "    rel = os.path.relpath(top, root)\n"
            "    level = 0 if rel == '.' else rel.count('/') + 1\n"
            "    for n in dirs: print('D', os.path.normpath(os.path.join(rel, n)))\n"
            "    for n in files: print('F', os.path.normpath(os.path.join(rel, n)))\n"
            "    if depth and level + 1 >= depth: dirs[:] = []\n";
        // The script goes one level above the scratch folder, or both walks would report it. The
        // process id keeps test runs in parallel apart.
        std::string scriptPath = P("../walk-" + std::to_string(getpid()) + ".py");
        FILE* sf = fopen(scriptPath.c_str(), "w");
        fputs(script.c_str(), sf);
        fclose(sf);
        int code = 0;
        std::string out = ztest::RunCommand("/usr/bin/python3 " + scriptPath + " " + dir + " " +
                                                std::to_string(maxDepth),
                                            "", &code);
        unlink(scriptPath.c_str());
        ASSERT_EQ(code, 0);
        Seen ref;
        size_t pos = 0;
        // Each line is a letter, a space and a path, so "D a/b" adds "a/b" to the folders. print
        // ends each line with a newline, so the search for one succeeds.
        while (pos < out.size()) {
            size_t end = out.find('\n', pos);
            std::string line = out.substr(pos, end - pos);
            (line[0] == 'D' ? ref.dirs : ref.files).insert(line.substr(2));
            pos = end + 1;
        }
        EXPECT_EQ(seen.dirs, ref.dirs) << "maxDepth " << maxDepth;
        EXPECT_EQ(seen.files, ref.files) << "maxDepth " << maxDepth;
        EXPECT_EQ(w.directories, ref.dirs.size());
        EXPECT_EQ(w.files, ref.files.size());
        // The one link to a folder lies in a/b, whose entries are reached just by the unlimited
        // walk; the links to a file and to nothing don't count as skipped.
        if (maxDepth == 0) {
            EXPECT_EQ(w.reparseSkipped, 1u);
        }
    }
}

TEST_F(FileTest, WalkerStopsAndSkipsHidden) {
    mkdir(P("sub").c_str(), 0700);
    mkdir(P(".git").c_str(), 0700);
    Put("sub/f", "1");
    Put(".git/f", "1");
    ZDirWalker w;
    w.skipHidden = true;
    Seen seen;
    seen.root = dir;
    ASSERT_TRUE(w.Walk(dir.c_str(), Record, &seen));
    EXPECT_EQ(seen.files, (std::set<std::string>{"sub/f"}));
    // A callback that returns false ends the walk, makes Walk itself return false and leaves the
    // stop flag set.
    EXPECT_FALSE(w.Walk(
        dir.c_str(), [](const ZDirWalkEntry&, void*) { return false; }, nullptr));
    EXPECT_EQ(w.stop.load(), 1);
    // A missing root has nothing in it; that is not a failure.
    EXPECT_TRUE(w.Walk(P("missing").c_str(), nullptr, nullptr));
    // An empty path is an error, unlike a root that doesn't exist.
    EXPECT_FALSE(w.Walk("", nullptr, nullptr));
}

} // namespace

namespace {

TEST_F(FileTest, MappedFileViewsTheWholeFile) {
    // The explicit length keeps the zero bytes: four bytes and "OTTO" make 8.
    Put("font.bin", std::string("\x00\x01\x00\x00OTTO", 8));
    Put("empty", "");
    ZMappedFile m;
    ASSERT_TRUE(m.Open(P("font.bin").c_str()));
    ASSERT_EQ(m.size, 8u);
    EXPECT_EQ(memcmp(m.view, "\x00\x01\x00\x00OTTO", 8), 0);
    m.Close();
    EXPECT_EQ(m.view, nullptr);
    EXPECT_EQ(m.fd, -1);
    // A file without bytes offers nothing to view, so opening it fails just as for a missing file.
    EXPECT_FALSE(m.Open(P("empty").c_str()));
    EXPECT_FALSE(m.Open(P("missing").c_str()));
}

} // namespace
