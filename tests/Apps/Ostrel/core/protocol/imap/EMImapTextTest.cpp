/*
 * Exercises the text side of IMAP without a connection: login names and passwords, folder roles
 * read from LIST lines, mailbox names, FETCH items and capabilities. Handwritten server lines go
 * straight into the EMProtocol functions, most of them through case tables. Many cases are
 * malformed on purpose and fix what the outputs hold after a refusal, not just the return value.
 * Literals get special attention, because their bytes may look like protocol items and have to be
 * passed over by count.
 */
#include "EMImapText.h"
#include "EMJobTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using emtest::Str;

// Takes the length from the string and not from a terminator, so a line with a NUL byte inside a
// literal arrives whole.
ZString Z(const std::string& s) {
    return ZString::FromData(s.data(), int32_t(s.size()));
}

// With a gmail.com address in any case, blanks and tabs are dropped when 16 characters remain.
// Elsewhere four groups of four split by spaces are joined, while a tab between groups or a last
// group of three leaves the inside as typed. A password that is not joined still loses its outer
// blanks, and 17 characters stay split even on the Gmail host.
TEST(EMImapTextTest, AppPasswords) {
    struct Case {
        const char* email;
        const char* host;
        const char* password;
        const char* sent;
    } cases[] = {
        {"bob@gmail.com", "imap.gmail.com", "abcd efgh ijkl mnop", "abcdefghijklmnop"},
        {"bob@GMAIL.com", "", " abcd\tefgh ijkl mnop ", "abcdefghijklmnop"},
        {"bob@corp.test", "imap.gmail.com", "abcdefgh ijklmnopq", "abcdefgh ijklmnopq"},
        {"bob@gmail.com", "", "abcdefgh ijklmnop", "abcdefghijklmnop"},
        {"bob@corp.test", "imap.corp.test", "abcd efgh ijkl mnop", "abcdefghijklmnop"},
        {"bob@corp.test", "imap.corp.test", "abcd efgh ijkl mno", "abcd efgh ijkl mno"},
        {"bob@corp.test", "imap.corp.test", "  pass word  ", "pass word"},
        {"bob@corp.test", "imap.corp.test", "abcd\tefgh ijkl mnop", "abcd\tefgh ijkl mnop"},
    };
    for (const Case& c : cases) {
        EMAccount a;
        a.email = ZString::FromCString(c.email);
        a.recvHost = ZString::FromCString(c.host);
        a.passwordOrToken = ZString::FromCString(c.password);
        EXPECT_EQ(Str(EMProtocol::NormalizeAppPassword(a)), c.sent) << c.password;
    }
}

TEST(EMImapTextTest, QuotingAndCredentials) {
    // Five characters become nine: the quote and the backslash each gain a backslash, and a pair
    // of quotes goes around the whole.
    EXPECT_EQ(Str(EMProtocol::ImapQuoted("a\"b\\c")), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(Str(EMProtocol::ImapQuoted("")), "\"\"");
    // Bytes above 0x7f pass, so UTF-8 names are accepted; 0x7f itself counts as a control
    // character and is refused below.
    for (const char* ok : {"alice", "p@ss!", "\xe4\xbd\xa0"})
        EXPECT_TRUE(EMProtocol::IsValidImapCredential(ok)) << ok;
    for (const char* bad : {"", "a b", "a\"", "a\\", "a\x7f", "a\r", "a\t"})
        EXPECT_FALSE(EMProtocol::IsValidImapCredential(bad)) << bad;
    EXPECT_FALSE(EMProtocol::IsValidImapCredential(nullptr));
    EMAccount a;
    a.email = ZString::FromCString(" bob@mail.test ");
    // With no user name set the address is used, and either one is trimmed.
    EXPECT_EQ(Str(EMProtocol::LoginName(a)), "bob@mail.test");
    a.username = ZString::FromCString("\tbob ");
    EXPECT_EQ(Str(EMProtocol::LoginName(a)), "bob");
}

struct Roles {
    std::string sent, drafts, trash, spam, archive;
};

// Runs the detection on a copy of start, or on an empty account, so presets can be tested without
// changing the caller's object.
Roles Detect(const std::vector<std::string>& lines, EMAccount* start = nullptr) {
    EMAccount a;
    if (start) EMAccount::Assign(a, *start);
    std::vector<ZString> z;
    for (const std::string& l : lines)
        z.push_back(Z(l));
    EMProtocol::DetectFolderRole(z.data(), int32_t(z.size()), &a);
    return {Str(a.remoteSentFolder), Str(a.remoteDraftsFolder), Str(a.remoteTrashFolder),
            Str(a.remoteSpamFolder), Str(a.remoteArchiveFolder)};
}

TEST(EMImapTextTest, FolderRolesFromList) {
    // Attribute and name compete in both orders: "Sent" comes before the folder marked \Sent, and
    // "Trash" after the one marked \Trash. The marked folder wins both times. The last line shows
    // that a lower-case keyword, a NIL delimiter and \Noselect do not prevent a match by name.
    Roles r = Detect({
        "LIST (\\HasNoChildren) \"/\" Presentations",
        "LIST (\\HasNoChildren) \"/\" \"INBOX/Drafts\"",
        "LIST (\\HasNoChildren) \"/\" \"Sent\"",
        "LIST (\\HasNoChildren \\Trash) \"/\" \"Papierkorb\"",
        "LIST (\\HasNoChildren) \"/\" \"Trash\"",
        "LIST (\\Junk) \"/\" \"My \\\"Quoted\\\" Box\"",
        "LIST (\\HasNoChildren \\Sent) \"/\" \"Sent Items\"",
        "list (\\Noselect) NIL Archive",
    });
    EXPECT_EQ(r.sent, "Sent Items"); // the attribute wins over an earlier name
    EXPECT_EQ(r.drafts, "INBOX/Drafts");
    EXPECT_EQ(r.trash, "Papierkorb");
    EXPECT_EQ(r.spam, "My \"Quoted\" Box"); // unescaped: callers quote once
    EXPECT_EQ(r.archive, "Archive");
}

TEST(EMImapTextTest, FolderNamesByLastComponent) {
    // The name is judged by its part after the delimiter given in the line: "Sent-2019" after a
    // slash, "Deleted Messages" after a dot. Presentations matches no role, and {7}Archive is a
    // name sent as a seven-byte literal.
    Roles r = Detect({
        "LIST () \"/\" Presentations",
        "LIST () \"/\" \"Old/Sent-2019\"",
        "LIST () \".\" \"INBOX.Deleted Messages\"",
        "LIST () \"/\" \"垃圾邮件\"",
        "LIST () \"/\" \"Spam\r\nA1 OK\"",
        "LIST () \"/\" {7}Archive",
        "LIST () \"/\" \"草稿箱\"",
    });
    EXPECT_EQ(r.sent, "Old/Sent-2019");
    EXPECT_EQ(r.trash, "INBOX.Deleted Messages");
    EXPECT_EQ(r.spam, "垃圾邮件");
    EXPECT_EQ(r.archive, "Archive");
    EXPECT_EQ(r.drafts, "草稿箱");
    // Fields already set stay; lines without a name give nothing.
    EMAccount set;
    set.remoteSentFolder = ZString::FromCString("Mine");
    // The lines after the first have, in turn, no name, an unclosed attribute list, a keyword
    // other than LIST and an empty name.
    Roles kept = Detect({"LIST (\\Sent) \"/\" Other", "LIST (\\Drafts) \"/\"",
                         "LIST (\\Drafts \"/\" x", "FLAGS (\\Seen)", "LIST (\\Trash) \"/\" \"\""},
                        &set);
    EXPECT_EQ(kept.sent, "Mine");
    EXPECT_EQ(kept.drafts, "");
    EXPECT_EQ(kept.trash, "");
    // Neither null may be touched, even though the count claims three lines.
    EMProtocol::DetectFolderRole(nullptr, 3, nullptr);
}

TEST(EMImapTextTest, MailboxNames) {
    EMAccount a;
    // Only the spam folder is set, so SPAM gives the account's own name and the other roles their
    // defaults. Ids are case-sensitive: "sent" is no role and passes through unchanged.
    a.remoteSpamFolder = ZString::FromCString("Bulk Mail");
    struct Case {
        const char* id;
        const char* mailbox;
    } cases[] = {
        {nullptr, "INBOX"},        {"", "INBOX"},          {"INBOX", "INBOX"},
        {"SENT", "Sent Messages"}, {"DRAFTS", "Drafts"},   {"TRASH", "Deleted Messages"},
        {"SPAM", "Bulk Mail"},     {"ARCHIVE", "Archive"}, {"sent", "sent"},
        {"fld-arch", "fld-arch"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(EMProtocol::RemoteMailboxName(a, c.id)), c.mailbox);
}

TEST(EMImapTextTest, FetchLines) {
    // A literal is skipped by its count: in {12}UID 5 \Seen) the twelve bytes run through the
    // closing parenthesis, so no UID is found. A UID must lie between 1 and 4294967295; one more
    // overflows 32 bits and is refused like 0.
    struct Case {
        std::string line;
        bool found;
        uint32_t uid;
        bool seen, flagged;
    } cases[] = {
        {"12 FETCH (UID 345 FLAGS (\\Seen))", true, 345, true, false},
        {"1 FETCH (FLAGS (\\flagged \\SEEN) uid 7)", true, 7, true, true},
        {"1 FETCH (UID 9 BODY[] {20}\r\nUID 77 \\Flagged \\Seen)", true, 9, false, false},
        {"1 FETCH (BODY[] {12}UID 5 \\Seen)", false, 0, false, false},
        {"1 FETCH (UID x)", false, 0, false, false},
        {"1 FETCH (UID 4294967295)", true, 4294967295u, false, false},
        {"1 FETCH (UID 4294967296)", false, 0, false, false},
        {"1 FETCH (UID 0 FLAGS ())", false, 0, false, false},
    };
    for (const Case& c : cases) {
        // Seeded with values opposite to a failed parse, so the checks below prove that the
        // outputs are reset even when nothing is found.
        uint32_t uid = 1;
        bool seen = true, flagged = true;
        EXPECT_EQ(EMProtocol::ParseFetchFlags(Z(c.line), &uid, &seen, &flagged), c.found) << c.line;
        EXPECT_EQ(uid, c.uid) << c.line;
        EXPECT_EQ(seen, c.seen) << c.line;
        EXPECT_EQ(flagged, c.flagged) << c.line;
    }
    EXPECT_FALSE(EMProtocol::ParseFetchFlags(Z("1 FETCH (UID 3)"), nullptr, nullptr, nullptr));
}

TEST(EMImapTextTest, BodyLiterals) {
    // The BODY[] literal is preferred over an earlier one, giving "xyz" and not "ab", but a lone
    // literal is taken without it. An unreadable count is passed over: after {7 the scan goes on
    // to {2} and returns "ab". A count beyond the bytes present gives nothing, the same result as
    // {0}. The NUL case passes its length, 23, because a plain C string would end at the NUL.
    struct Case {
        std::string line;
        std::string body;
    } cases[] = {
        {"1 FETCH (UID 3 BODY[] {5}hello)", "hello"},
        {"1 FETCH (UID 3 BODY[] {5}hel", ""},
        {"1 FETCH (BODY[] {0})", ""},
        {"1 FETCH (X {2}ab BODY[] {3}xyz)", "xyz"},
        {"1 FETCH {4}abcd", "abcd"},
        {"1 FETCH (BODY[] {1a}xx)", ""},
        {"1 FETCH (BODY[] {4294967296}x)", ""},
        {"1 FETCH (BODY[] {7{2}ab)", "ab"},
        {std::string("1 FETCH (BODY[] {3}a\0c)", 23), std::string("a\0c", 3)},
        {"1 FETCH (UID 3)", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emtest::Bytes(EMProtocol::ExtractBodyLiteral(Z(c.line))), c.body) << c.line;
}

// Items in any order, values of every kind skipped by their syntax (a
// literal by its count, so bytes that look like items are never read).
TEST(EMImapTextTest, FetchItemsInAnyOrder) {
    // In the third case the eleven literal bytes are "UID 9 FLAGS", so the real UID is the 10 that
    // follows, and the empty list there gives flags 0 and not -1. A line that breaks off returns
    // false but keeps what was read before the break, such as UID 15 in the truncated one.
    struct Case {
        std::string line;
        bool read;
        uint32_t sequence, uid;
        int flags;    // -1: no FLAGS; else 1 seen + 2 flagged
        int64_t size; // -1: no RFC822.SIZE
        std::string body, header;
    } cases[] = {
        {"1 FETCH (BODY[] {5}hello UID 7 FLAGS (\\Seen))", true, 1, 7, 1, -1, "hello", ""},
        {"2 FETCH (UID 8 FLAGS (\\Flagged \\Seen) BODY[] {3}abc)", true, 2, 8, 3, -1, "abc", ""},
        {"3 FETCH (BODY[] {11}UID 9 FLAGS INTERNALDATE \"15-Dec-2025 10:00:00 +0000\" "
         "RFC822.SIZE 99 UID 10 FLAGS ())",
         true, 3, 10, 0, 99, "UID 9 FLAGS", ""},
        {"4 FETCH (FLAGS (\\Seen))", true, 4, 0, 1, -1, "", ""},
        {"5 FETCH (ENVELOPE (\"d\" {3}a)b NIL ((NIL NIL \"x\" \"y\"))) UID 11)", true, 5, 11, -1,
         -1, "", ""},
        {"6 FETCH (UID 12 BODY[HEADER.FIELDS (MESSAGE-ID)] {4}M: x RFC822.SIZE 40)", true, 6, 12,
         -1, 40, "", "M: x"},
        {"7 FETCH (RFC822 {2}ab uid 13 BODY[]<0> {1}c)", true, 7, 13, -1, -1, "c", ""},
        {"8 FETCH (BODY[] NIL UID 14)", true, 8, 14, -1, -1, "", ""},
        {"9 FETCH (UID 15 BODY[] {5}hel", false, 9, 15, -1, -1, "", ""},
        {"10 FETCH (UID 16 FLAGS (\\Seen) trailing", false, 10, 16, 1, -1, "", ""},
        {"11 FETCH (UID 4294967296)", false, 11, 0, -1, -1, "", ""},
        {"12 EXPUNGE", false, 0, 0, -1, -1, "", ""},
        {"OK [UIDVALIDITY 3] x", false, 0, 0, -1, -1, "", ""},
        {"13 FETCH (UID 17) ", true, 13, 17, -1, -1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ZString line = Z(c.line);
        EMFetchItems items;
        EXPECT_EQ(EMProtocol::ParseFetchItems(line, &items), c.read);
        EXPECT_EQ(items.sequence, c.sequence);
        EXPECT_EQ(items.uid, c.uid);
        // Folds presence and both flags into one number: \Flagged with \Seen gives 1 + 2 = 3.
        EXPECT_EQ(items.hasFlags ? int(items.seen) + 2 * int(items.flagged) : -1, c.flags);
        EXPECT_EQ(items.hasSize ? int64_t(items.size) : -1, c.size);
        if (!c.read) continue;
        // The items hold offsets into the parsed line and not copies, so the line must outlive
        // them. A negative offset means that the item was absent or NIL.
        std::string body =
            items.bodyAt < 0 ? "" : c.line.substr(size_t(items.bodyAt), size_t(items.bodyLength));
        std::string header =
            items.headerAt < 0 ? ""
                               : c.line.substr(size_t(items.headerAt), size_t(items.headerLength));
        EXPECT_EQ(body, c.body);
        EXPECT_EQ(header, c.header);
    }
}

TEST(EMImapTextTest, Capabilities) {
    std::vector<ZString> lines = {Z("OK [ALERT] x"),
                                  Z("CAPABILITY IMAP4rev1 SASL-IR AUTH=PLAIN auth=cram-md5 "
                                    "AUTH=SCRAM-SHA-256 AUTH=")};
    EXPECT_TRUE(EMProtocol::ImapHasCapability(lines.data(), 2, "AUTH=CRAM-MD5"));
    EXPECT_TRUE(EMProtocol::ImapHasCapability(lines.data(), 2, "sasl-ir"));
    // Capabilities match as whole words, so the start of AUTH=SCRAM-SHA-256 is not enough. ALERT
    // stands in an OK line, which is not searched.
    EXPECT_FALSE(EMProtocol::ImapHasCapability(lines.data(), 2, "AUTH=SCRAM"));
    EXPECT_FALSE(EMProtocol::ImapHasCapability(lines.data(), 2, "ALERT"));
    // Names keep the server's order and spelling, and the bare "AUTH=" at the end adds nothing.
    EXPECT_EQ(Str(EMProtocol::ImapAuthMechanisms(lines.data(), 2)), "PLAIN cram-md5 SCRAM-SHA-256");
    EXPECT_FALSE(EMProtocol::ImapHasCapability(nullptr, 0, "AUTH=PLAIN"));
}

} // namespace
