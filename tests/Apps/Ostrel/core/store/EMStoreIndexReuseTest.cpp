// Saves copy unchanged index lines from the file the last save left: the
// file must still be byte for byte what writing every line afresh gives,
// whatever changed in between, and a failed or disturbed save must not
// leave a wrong file behind.
#include "EMStoreFixture.h"

#include "EMIndexLine.h"
#include "EMIndexMembers.h"
#include "EMStoreIo.h"

#include <algorithm>
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace emstoretest;
using EMStoreIndexReuse = StoreTest;

const char* const kTexts[] = {
    "",
    "plain",
    "quote \" and back\\slash",
    "controls \x01\x1f tab\t line\n return\r",
    "中文主题：季度报告",
    "ünïcødé 😀 mixed",
    "</script> & <b>",
    "a longer value that runs past several eight-byte words without any escape at all",
};

std::string FreshText() {
    EMTextSink sink(64);
    EXPECT_TRUE(EMBuildIndexText(sink));
    return std::string(sink.Raw() ? sink.Raw() : "", size_t(sink.Length()));
}

// The index file against the fresh text, shown as the first line that differs.
testing::AssertionResult IndexIsFresh(const std::string& file) {
    std::string fresh = FreshText();
    if (file == fresh) return testing::AssertionSuccess();
    size_t at = 0, line = 0;
    while (at < file.size() && at < fresh.size() && file[at] == fresh[at])
        if (file[at++] == '\n') line++;
    size_t from = file.rfind('\n', at ? at - 1 : 0);
    from = from == std::string::npos ? 0 : from + 1;
    return testing::AssertionFailure()
           << "line " << line << " of " << std::count(fresh.begin(), fresh.end(), '\n')
           << " (file has " << std::count(file.begin(), file.end(), '\n') << "): file \""
           << file.substr(from, 60) << "\" fresh \"" << fresh.substr(from, 60) << "\"";
}

// Values that read back as written (no empty text, which a read fills in),
// so that a restart finds the file current.
void SetMember(EMMessage& m, const EMIndexMember& member, std::mt19937_64& rng,
               bool allowEmpty = true) {
    uint64_t n = rng() % 4 == 0 ? rng() : rng() % 1000;
    switch (member.kind) {
    case kEMIndexText:
        if (member.use == kEMIndexAccount)
            m.*member.text = Z(rng() % 2 ? "acc-1" : "acc-2");
        else if (member.text != &EMMessage::id)
            m.*member.text = Z(kTexts[allowEmpty ? rng() % std::size(kTexts)
                                                 : 1 + rng() % (std::size(kTexts) - 1)]);
        break;
    case kEMIndexUInt32:
        m.*member.u32 = uint32_t(n);
        break;
    case kEMIndexInt32:
        m.*member.i32 = member.i32 == &EMMessage::attachmentCount ? int32_t(n % 5) : int32_t(n);
        break;
    case kEMIndexInt64:
        m.*member.i64 = int64_t(n) - 500;
        break;
    case kEMIndexUInt64:
        m.*member.u64 = n;
        break;
    case kEMIndexBool:
        m.*member.flag = !(m.*member.flag);
        break;
    }
}

class Changes {
public:
    Changes(EMStoreBlock& s, uint64_t seed) : m_s(s), m_rng(seed) {}

    void AddMessage(const char* id = nullptr) {
        EMMessage* m = EMStore::AppendMessage();
        ASSERT_NE(m, nullptr);
        m->id = id ? Z(id) : Z("msg-" + std::to_string(5000 + m_seq++));
        m->accountId = Z("acc-1");
        for (const EMIndexMember& member : kEMIndexMembers)
            if (m_rng() % 2) SetMember(*m, member, m_rng, false);
    }

    // One way the store's code changes the table between saves.
    void One() {
        EMStoreTable<EMMessage>& t = m_s.messages;
        int32_t at = t.count ? int32_t(m_rng() % uint64_t(t.count)) : 0;
        switch (m_rng() % 10) {
        case 0: // one member set to a new value
        case 1:
            if (t.count) SetMember(t.items[at], kEMIndexMembers[m_rng() % 35], m_rng);
            break;
        case 2: // texts edited in place: same length and longer
            if (t.count) t.items[at].subject.ReplaceChar(' ', '_');
            if (t.count) t.items[at].fromName.AppendCString("\"x\"");
            break;
        case 3: // the same bytes in a new block
            if (t.count) t.items[at].toList = Z(Str(t.items[at].toList));
            break;
        case 4: // a message inserted anywhere
            AddMessage();
            for (int32_t i = t.count - 1; i > at; i--)
                EMMessage::MoveAssign(t.items[i], t.items[i - 1]);
            break;
        case 5:
        case 6:
            if (t.count) t.RemoveAt(at);
            break;
        case 7: // two messages trade places
            if (t.count > 1)
                EMMessage::MoveAssign(t.items[at], t.items[m_rng() % uint64_t(t.count)]);
            break;
        case 8: // messages that are never indexed
            AddMessage(m_rng() % 2 ? "msg-1001" : "");
            break;
        case 9:
            AddMessage();
            break;
        }
    }

private:
    EMStoreBlock& m_s;
    std::mt19937_64 m_rng;
    int32_t m_seq = 0;
};

TEST_F(EMStoreIndexReuse, SavesMatchFreshLinesAcrossChanges) {
    struct Case {
        int32_t messages;
        int32_t changesPerSave;
    };
    const Case kCases[] = {{0, 1}, {1, 1}, {40, 1}, {300, 1}, {300, 4}, {300, 60}};
    AddAccount("acc-1", "a@x.org");
    AddAccount("acc-2", "b@x.org");
    for (const Case& c : kCases) {
        for (bool restarted : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.messages << " messages, " << c.changesPerSave
                                            << " changes, restarted " << restarted);
            S().messages.Clear(false);
            Changes changes(S(), uint64_t(c.messages) * 131 + uint64_t(c.changesPerSave));
            for (int32_t i = 0; i < c.messages; i++)
                changes.AddMessage();
            ASSERT_TRUE(EMStore::Save());
            ASSERT_TRUE(IndexIsFresh(Index()));
            if (restarted) {
                // The file read at open is taken over as the saved lines.
                Restart();
                ASSERT_EQ(S().messages.count, c.messages);
                EXPECT_EQ(S().savedIndex.Count(), c.messages);
                EXPECT_EQ(S().savedIndex.IsUsable(), c.messages > 0);
            }
            for (int32_t save = 0; save < 40; save++) {
                for (int32_t k = 0; k < c.changesPerSave; k++)
                    changes.One();
                ASSERT_TRUE(EMStore::Save());
                ASSERT_TRUE(IndexIsFresh(Index())) << "save " << save;
            }
        }
    }
}

// Marking one message keeps every other line's record, and a save with no
// change leaves the file (its inode) alone.
TEST_F(EMStoreIndexReuse, OneChangeKeepsTheSavedLines) {
    AddAccount("acc-1", "a@x.org");
    Changes changes(S(), 3);
    for (int32_t i = 0; i < 200; i++)
        changes.AddMessage();
    ASSERT_TRUE(EMStore::Save());
    ExpectIndexCurrent();
    const char* ids[] = {"msg-5100"};
    for (const char* action : {"MARK_READ", "MARK_UNREAD", "STAR", "MOVE_FOLDER"}) {
        SCOPED_TRACE(action);
        EMStore::BatchUpdateMessages(ids, 1, action, "SENT", nullptr, nullptr);
        EXPECT_TRUE(IndexIsFresh(Index()));
        EXPECT_TRUE(S().savedIndex.IsUsable());
        EXPECT_EQ(S().savedIndex.Count(), 200);
        ExpectIndexCurrent();
    }
}

// New messages where removed ones stood, at the end and in the middle,
// keep the saved lines (no save falls back to writing every line).
TEST_F(EMStoreIndexReuse, NewMessagesInPlaceOfRemovedOnesKeepTheSavedLines) {
    AddAccount("acc-1", "a@x.org");
    Changes changes(S(), 4);
    for (int32_t i = 0; i < 100; i++)
        changes.AddMessage();
    ASSERT_TRUE(EMStore::Save());
    for (int32_t round = 0; round < 3; round++) {
        for (int32_t i = 0; i < 10; i++)
            S().messages.RemoveAt(S().messages.count - 1);
        ASSERT_TRUE(EMStore::Save());
        for (int32_t i = 0; i < 10; i++)
            changes.AddMessage();
        EMStoreTable<EMMessage>& t = S().messages;
        EMMessage::MoveAssign(t.items[40], t.items[t.count - 1]); // one lands in the middle
        ASSERT_TRUE(EMStore::Save());
        EXPECT_TRUE(IndexIsFresh(Index()));
        EXPECT_TRUE(S().savedIndex.IsUsable());
        EXPECT_EQ(S().savedIndex.Count(), 100);
    }
}

// A file written exactly our way is taken over at open, line by line, and
// the next save copies from it; one with a blank, an unknown member or
// other line breaks is written whole at open, never copied from.
TEST_F(EMStoreIndexReuse, OnlyAFileWrittenOurWayIsTakenOverAtOpen) {
    AddAccount("acc-1", "a@x.org");
    AddAccount("acc-2", "b@x.org");
    Changes changes(S(), 6);
    for (int32_t i = 0; i < 30; i++)
        changes.AddMessage();
    ASSERT_TRUE(EMStore::Save());
    Restart(); // empty members read back filled in: rewritten at open
    const std::string ours = Index();
    std::string spaced = ours, unknown = ours, returns;
    spaced.insert(ours.find('\n') + 2, " ");
    unknown.insert(ours.find('\n') + 2, "\"x\":1,");
    for (char c : ours)
        returns += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& text : {ours, spaced, unknown, returns}) {
        EMStore::Shutdown();
        WriteFile(Path("mail_index.jsonl"), text);
        ASSERT_TRUE(EMStore::Init(root.c_str()));
        ASSERT_EQ(S().messages.count, 30);
        EXPECT_EQ(Index(), ours);
        EXPECT_EQ(S().savedIndex.Count(), 30);
        for (int32_t at : {0, 20, 29}) {
            S().messages.items[at].isStarred = !S().messages.items[at].isStarred;
            ASSERT_TRUE(EMStore::Save());
            EXPECT_TRUE(IndexIsFresh(Index())) << at;
        }
    }
}

// Unchanged lines come from the file this store wrote, kept open, not
// from whatever now stands at the path.
TEST_F(EMStoreIndexReuse, AFileReplacedBehindTheStoreIsWrittenWhole) {
    AddAccount("acc-1", "a@x.org");
    Changes changes(S(), 5);
    for (int32_t i = 0; i < 50; i++)
        changes.AddMessage();
    ASSERT_TRUE(EMStore::Save());
    WriteFile(Path("other"), std::string(100000, 'x'));
    ASSERT_EQ(rename(Path("other").c_str(), Path("mail_index.jsonl").c_str()), 0);
    S().messages.items[7].isRead = !S().messages.items[7].isRead;
    ASSERT_TRUE(EMStore::Save());
    EXPECT_TRUE(IndexIsFresh(Index()));
}

// A disk that fills during a save (a file-size limit stands in for it)
// leaves the old file whole, and the next save writes the right file.
TEST_F(EMStoreIndexReuse, AFailedSaveLeavesTheOldFile) {
    AddAccount("acc-1", "a@x.org");
    Changes changes(S(), 9);
    for (int32_t i = 0; i < 100; i++)
        changes.AddMessage();
    ASSERT_TRUE(EMStore::Save());
    const std::string before = Index();
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {};
        getrlimit(RLIMIT_FSIZE, &lim);
        rlim_t hard = lim.rlim_max;
        lim.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &lim);
        EMStoreTable<EMMessage>& t = EMStoreState().messages;
        t.items[60].subject = Z("changed late in the file");
        t.RemoveAt(3);
        int code = 0;
        if (EMStore::SaveMessageIndex(nullptr)) code |= 1;
        if (ReadFile(Path("mail_index.jsonl")) != before) code |= 2;
        lim.rlim_cur = hard;
        setrlimit(RLIMIT_FSIZE, &lim);
        if (!EMStore::SaveMessageIndex(nullptr)) code |= 4;
        if (ReadFile(Path("mail_index.jsonl")) != FreshText()) code |= 8;
        if (FilesStartingWith(root, "mail_index.jsonl.").size() != 0) code |= 16;
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
