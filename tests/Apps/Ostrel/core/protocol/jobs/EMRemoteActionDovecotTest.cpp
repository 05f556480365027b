// RunRemoteAction and AppendToSent against dovecot, every result read back
// with doveadm: each action, the MOVE/COPY and UIDPLUS forms and their
// fallbacks on a server without them, a move to a missing folder that
// creates it, a failed copy that keeps the message, a sibling flagged \Deleted that survives, a
// changed UIDVALIDITY that stops the action, a move into the message's own
// mailbox that sends nothing, and APPEND into "Sent Items".
#include "EMAccount.h"
#include "EMJobTestSupport.h"
#include "EMRemoteAction.h"
#include "ZTestDovecot.h"

#include <gtest/gtest.h>

namespace {

using emtest::Str;

std::string Folders() {
    return "namespace inbox {\n  inbox = yes\n  separator = /\n"
           "  mailbox \"Sent Items\" {\n    special_use = \\Sent\n    auto = create\n  }\n"
           "  mailbox Trash {\n    special_use = \\Trash\n    auto = create\n  }\n"
           "  mailbox Junk {\n    special_use = \\Junk\n    auto = create\n  }\n"
           "  mailbox Archive {\n    special_use = \\Archive\n    auto = create\n  }\n"
           "  mailbox Projects {\n    auto = create\n  }\n"
           "}\n";
}

struct Server {
    ztest::TestServer server;
    std::string Admin(const std::string& arguments, const std::string& input = "") {
        int code = -1;
        std::string out = ztest::Doveadm(server, arguments, input, &code);
        EXPECT_EQ(code, 0) << arguments << ": " << out;
        return out;
    }
    // "uid=1 flags=..." lines of a mailbox.
    std::string Flags(const std::string& user, const std::string& mailbox) {
        return Admin("-f flow fetch -u " + user + " 'uid flags' mailbox '" + mailbox + "'");
    }
    int Count(const std::string& user, const std::string& mailbox) {
        std::string out =
            Admin("-f flow mailbox status -u " + user + " messages '" + mailbox + "'");
        return std::stoi(out.substr(out.find("messages=") + 9));
    }
    uint32_t UidValidity(const std::string& user) {
        std::string out = Admin("-f flow mailbox status -u " + user + " uidvalidity INBOX");
        return uint32_t(std::stoul(out.substr(out.find("uidvalidity=") + 12)));
    }
    void Seed(const std::string& user) {
        for (int n = 1; n <= 3; n++)
            Admin("save -u " + user + " -m INBOX",
                  "From: a@mail.test\r\nSubject: M" + std::to_string(n) + "\r\n\r\nbody\r\n");
    }
};

Server* g_full = nullptr;    // MOVE and UIDPLUS
Server* g_limited = nullptr; // neither

const char* kUsers[] = {"read",    "unread",  "star",   "unstar",  "move",    "trash",
                        "spam",    "notspam", "perm",   "sibling", "notrash", "validity",
                        "unknown", "sent",    "create", "same"};

Server* StartServer(bool limited) {
    std::vector<ztest::DovecotUser> users;
    for (const char* u : kUsers)
        users.push_back({u, "s3cret"});
    ztest::DovecotOptions o = emtest::TlsDovecot(users);
    o.extraConfig = Folders();
    if (limited)
        o.extraConfig += "imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE "
                         "LITERAL+ AUTH=PLAIN AUTH=LOGIN\n";
    Server* s = new Server;
    std::string error;
    if (!s->server.Start(ztest::DovecotSpec(o), &error)) {
        ADD_FAILURE() << error;
        delete s;
        return nullptr;
    }
    return s;
}

EMAccount Account(Server& s, const std::string& user) {
    EMAccount a = emtest::TestAccount("127.0.0.1", uint16_t(s.server.Port(1)), kEMSecurityTls);
    a.username = ZString::FromCString(user.c_str());
    return a;
}

class EMRemoteActionDovecotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_full = StartServer(false);
        g_limited = StartServer(true);
    }
    static void TearDownTestSuite() {
        delete g_full;
        delete g_limited;
        g_full = g_limited = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(g_full && g_limited);
        EMProtocol::RenewCancelToken(kEMJobAction);
        EMProtocol::RenewCancelToken(kEMJobAppend);
    }
};

bool Act(Server& s, const std::string& user, const char* action, const char* argument,
         std::string* error = nullptr, uint32_t uidValidity = 0) {
    EMAccount account = Account(s, user);
    ZString text;
    bool ok =
        EMProtocol::RunRemoteAction(account, "INBOX", 2, action, argument, &text, uidValidity);
    if (error) *error = Str(text);
    return ok;
}

TEST_F(EMRemoteActionDovecotTest, FlagActions) {
    struct Case {
        const char* user;
        const char* before; // doveadm flags set first
        const char* action;
        const char* flags; // uid 2 afterwards
    };
    const Case cases[] = {
        {"read", "", "MARK_READ", "\\Seen"},
        {"unread", "\\Seen \\Flagged", "MARK_UNREAD", "\\Flagged"},
        {"star", "", "STAR", "\\Flagged"},
        {"unstar", "\\Seen \\Flagged", "UNSTAR", "\\Seen"},
    };
    for (const Case& c : cases) {
        g_full->Seed(c.user);
        if (c.before[0])
            g_full->Admin("flags add -u " + std::string(c.user) + " '" + c.before +
                          "' mailbox INBOX uid 2");
        EXPECT_TRUE(Act(*g_full, c.user, c.action, nullptr)) << c.action;
        std::string flags = g_full->Flags(c.user, "INBOX");
        EXPECT_NE(flags.find("uid=2 flags=" + std::string(c.flags) + "\n"), std::string::npos)
            << c.action << "\n"
            << flags;
        EXPECT_NE(flags.find("uid=1 flags=\n"), std::string::npos) << flags;
    }
}

// Copy actions on a server with MOVE: one UID MOVE each, the target holds
// the message, INBOX no longer does.
TEST_F(EMRemoteActionDovecotTest, MovesWithMove) {
    struct Case {
        const char* user;
        const char* action;
        const char* argument;
        const char* target;
    };
    const Case cases[] = {
        {"move", "MOVE_FOLDER", "Projects", "Projects"},
        {"trash", "DELETE_TRASH", nullptr, "Trash"},
        {"spam", "MARK_SPAM", nullptr, "Junk"},
    };
    for (const Case& c : cases) {
        g_full->Seed(c.user);
        EMAccount account = Account(*g_full, c.user);
        account.remoteTrashFolder = ZString::FromCString("Trash");
        account.remoteSpamFolder = ZString::FromCString("Junk");
        ZString error;
        EXPECT_TRUE(
            EMProtocol::RunRemoteAction(account, "INBOX", 2, c.action, c.argument, &error, 0))
            << c.action << ": " << Str(error);
        EXPECT_EQ(g_full->Count(c.user, c.target), 1) << c.action;
        std::string inbox = g_full->Flags(c.user, "INBOX");
        EXPECT_EQ(inbox, "uid=1 flags=\nuid=3 flags=\n") << c.action;
    }
}

// MARK_NOT_SPAM from the spam folder, on a server without MOVE and
// UIDPLUS: UID COPY to INBOX, the \Deleted flag, and EXPUNGE since no other
// message of the folder is flagged.
TEST_F(EMRemoteActionDovecotTest, NotSpamWithoutMoveOrUidplus) {
    g_limited->Admin("save -u notspam -m Junk", "From: a@mail.test\r\nSubject: J1\r\n\r\nbody\r\n");
    g_limited->Admin("save -u notspam -m Junk", "From: a@mail.test\r\nSubject: J2\r\n\r\nbody\r\n");
    EMAccount account = Account(*g_limited, "notspam");
    ZString error;
    EXPECT_TRUE(
        EMProtocol::RunRemoteAction(account, "Junk", 2, "MARK_NOT_SPAM", nullptr, &error, 0))
        << Str(error);
    EXPECT_EQ(g_limited->Count("notspam", "INBOX"), 1);
    EXPECT_EQ(g_limited->Flags("notspam", "Junk"), "uid=1 flags=\n");
}

// DELETE_PERMANENT expunges only its own UID: a sibling another client
// flagged \Deleted survives. Without UIDPLUS the message stays flagged and
// the job says it awaits an expunge; once the sibling is gone, a delete
// there expunges.
TEST_F(EMRemoteActionDovecotTest, PermanentDeleteSparesSiblings) {
    for (Server* s : {g_full, g_limited}) {
        s->Seed("sibling");
        s->Admin("flags add -u sibling '\\Deleted' mailbox INBOX uid 3");
        std::string error;
        bool ok = Act(*s, "sibling", "DELETE_PERMANENT", nullptr, &error);
        std::string flags = s->Flags("sibling", "INBOX");
        if (s == g_full) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(flags, "uid=1 flags=\nuid=3 flags=\\Deleted\n");
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "邮件已在服务器上标记删除，但该文件夹还有其他待删除的邮件，为免误删未执行 "
                         "EXPUNGE，等待清除");
        EXPECT_EQ(flags, "uid=1 flags=\nuid=2 flags=\\Deleted\nuid=3 flags=\\Deleted\n");
        s->Admin("flags remove -u sibling '\\Deleted' mailbox INBOX uid 3");
        EXPECT_TRUE(Act(*s, "sibling", "DELETE_PERMANENT", nullptr, &error)) << error;
        EXPECT_EQ(s->Flags("sibling", "INBOX"), "uid=1 flags=\nuid=3 flags=\n");
    }
}

// A move on a server without MOVE and UIDPLUS leaves no flagged original
// behind when nothing else is flagged.
TEST_F(EMRemoteActionDovecotTest, MoveWithoutUidplusExpunges) {
    g_limited->Seed("move");
    std::string error;
    EXPECT_TRUE(Act(*g_limited, "move", "MOVE_FOLDER", "Projects", &error)) << error;
    EXPECT_EQ(g_limited->Flags("move", "INBOX"), "uid=1 flags=\nuid=3 flags=\n");
    EXPECT_EQ(g_limited->Count("move", "Projects"), 1);
}

// A move to a folder the server lacks (NO [TRYCREATE]) creates it there
// and moves, on both servers.
TEST_F(EMRemoteActionDovecotTest, MoveToMissingFolderCreatesIt) {
    for (Server* s : {g_full, g_limited}) {
        s->Seed("create");
        std::string error;
        EXPECT_TRUE(Act(*s, "create", "MOVE_FOLDER", "Later", &error)) << error;
        EXPECT_EQ(s->Count("create", "Later"), 1);
        EXPECT_EQ(s->Flags("create", "INBOX"), "uid=1 flags=\nuid=3 flags=\n");
    }
}

// A copy that fails deletes nothing: DELETE_TRASH into a mailbox the
// server can neither find nor create, on both servers.
TEST_F(EMRemoteActionDovecotTest, FailedCopyKeepsMessage) {
    for (Server* s : {g_full, g_limited}) {
        s->Seed("notrash");
        EMAccount account = Account(*s, "notrash");
        std::string name = "Trash " + std::string(300, 'x'); // too long a file name
        account.remoteTrashFolder = ZString::FromCString(name.c_str());
        ZString error;
        EXPECT_FALSE(
            EMProtocol::RunRemoteAction(account, "INBOX", 2, "DELETE_TRASH", nullptr, &error, 0));
        EXPECT_EQ(Str(error).rfind("IMAP 复制或移动到 " + name + " 失败，原邮件未删除: ", 0), 0u)
            << Str(error);
        EXPECT_EQ(s->Flags("notrash", "INBOX"), "uid=1 flags=\nuid=2 flags=\nuid=3 flags=\n");
    }
}

// A move back into the mailbox that holds the message (a local move
// undone by hand) leaves it as it is, with its UID: the server would give
// it a new one, and the next sync would fetch it as new mail.
TEST_F(EMRemoteActionDovecotTest, MoveIntoItsOwnMailboxChangesNothing) {
    struct Case {
        const char* folder;
        const char* action;
        const char* argument;
    };
    const Case cases[] = {
        {"INBOX", "MOVE_FOLDER", "INBOX"}, {"INBOX", "MARK_NOT_SPAM", nullptr},
        {"inbox", "MOVE_FOLDER", "INBOX"}, {"Projects", "MOVE_FOLDER", "Projects"},
        {"Junk", "MARK_SPAM", nullptr},
    };
    for (Server* s : {g_full, g_limited}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.folder) + " " + c.action);
            std::string mailbox = std::string(c.folder) == "inbox" ? "INBOX" : c.folder;
            for (int n = 1; n <= 3; n++)
                s->Admin("save -u same -m '" + mailbox + "'", "From: a@mail.test\r\nSubject: S" +
                                                                  std::to_string(n) +
                                                                  "\r\n\r\nbody\r\n");
            // UIDs only: \Recent goes once a session opens the mailbox.
            std::string uids = "-f flow fetch -u same uid mailbox '" + mailbox + "'";
            std::string before = s->Admin(uids);
            uint32_t second = uint32_t(std::stoul(before.substr(before.find("\nuid=") + 5)));
            EMAccount account = Account(*s, "same");
            account.remoteSpamFolder = ZString::FromCString("Junk");
            ZString error;
            EXPECT_TRUE(EMProtocol::RunRemoteAction(account, c.folder, second, c.action, c.argument,
                                                    &error, 0))
                << Str(error);
            EXPECT_EQ(s->Admin(uids), before);
            s->Admin("expunge -u same mailbox '" + mailbox + "' all");
        }
    }
}

TEST_F(EMRemoteActionDovecotTest, ChangedUidValidityStopsAction) {
    g_full->Seed("validity");
    uint32_t current = g_full->UidValidity("validity");
    std::string error;
    EXPECT_FALSE(Act(*g_full, "validity", "DELETE_PERMANENT", nullptr, &error, current + 1));
    EXPECT_EQ(error, "IMAP 文件夹的 UIDVALIDITY 已变化 (" + std::to_string(current + 1) + " -> " +
                         std::to_string(current) + ")，操作未执行");
    EXPECT_EQ(g_full->Count("validity", "INBOX"), 3);
    EXPECT_TRUE(Act(*g_full, "validity", "MARK_READ", nullptr, &error, current)) << error;
}

TEST_F(EMRemoteActionDovecotTest, RefusedWithoutContact) {
    g_full->Seed("unknown");
    EXPECT_FALSE(Act(*g_full, "unknown", "SHRED", nullptr));
    EXPECT_EQ(g_full->Count("unknown", "INBOX"), 3);
    EMAccount account = Account(*g_full, "unknown");
    EXPECT_FALSE(
        EMProtocol::RunRemoteAction(account, "INBOX", 0, "MARK_READ", nullptr, nullptr, 0));
    EXPECT_FALSE(EMProtocol::RunRemoteAction(account, "INBOX", 2, "", nullptr, nullptr, 0));
    account.recvProto = kEMRecvPop3;
    EXPECT_FALSE(
        EMProtocol::RunRemoteAction(account, "INBOX", 2, "MARK_READ", nullptr, nullptr, 0));
    EXPECT_FALSE(
        EMProtocol::AppendToSent(account, "SENT", ZBytes::FromData("x", 1), nullptr, nullptr));
    EXPECT_EQ(g_full->Flags("unknown", "INBOX"), "uid=1 flags=\nuid=2 flags=\nuid=3 flags=\n");
    EMAccount demo = account;
    demo.recvProto = kEMRecvImap;
    demo.recvHost = ZString::FromCString("imap.mail.brenlow.app");
    EXPECT_TRUE(EMProtocol::RunRemoteAction(demo, "INBOX", 2, "MARK_READ", nullptr, nullptr, 0));
    EXPECT_TRUE(
        EMProtocol::AppendToSent(demo, nullptr, ZBytes::FromData("x", 1), nullptr, nullptr));
}

// APPEND into the \Sent mailbox "Sent Items" (a name that needs quoting),
// flagged \Seen, byte for byte.
TEST_F(EMRemoteActionDovecotTest, AppendToSentItems) {
    EMAccount account = Account(*g_full, "sent");
    account.remoteSentFolder = ZString::FromCString("Sent Items");
    std::string eml = "From: sent@mail.test\r\nTo: b@mail.test\r\nSubject: Out\r\n\r\n"
                      "line\r\n.\r\nlast\r\n";
    ZString error;
    ASSERT_TRUE(EMProtocol::AppendToSent(
        account, "SENT", ZBytes::FromData(eml.data(), uint32_t(eml.size())), nullptr, &error))
        << Str(error);
    EXPECT_EQ(g_full->Flags("sent", "Sent Items"), "uid=1 flags=\\Seen \\Recent\n");
    std::string text = g_full->Admin("fetch -u sent text mailbox 'Sent Items' uid 1");
    EXPECT_NE(text.find("Subject: Out\n\nline\n.\nlast\n"), std::string::npos) << text;

    // A mailbox name with a line break never reaches the command line.
    account.remoteSentFolder = ZString::FromCString("Sent\r\nA1 DELETE INBOX");
    EXPECT_FALSE(EMProtocol::AppendToSent(
        account, "SENT", ZBytes::FromData(eml.data(), uint32_t(eml.size())), nullptr, &error));
    EXPECT_EQ(Str(error), "IMAP 文件夹名称包含非法字符");
    EXPECT_EQ(g_full->Count("sent", "INBOX"), 0);
}

} // namespace
