// .eml import: CPython's e-mail test messages (libpython3.11-testsuite) all
// import or fail cleanly, their plain bodies and subjects agree with python's
// email package where both read the message the same way; files the reader
// refuses, refused targets and failed writes leave the store's files as
// they were; what is imported is stored whole and survives a restart.
#include "EMMailFixture.h"
#include "EMMimeReader.h"
#include "ZTestSupport.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace emstoretest;

const char kCPythonMessages[] = "/usr/lib/python3.11/test/test_email/data";

// Python's reading of each message, where it is plain enough to compare:
// a single non-attachment text/plain leaf in a charset python knows, and
// the decoded subject.
const char kPythonBodies[] = R"PY(
import email, email.policy, json, sys
out = {}
for path in sys.stdin.read().split():
    with open(path, 'rb') as f:
        raw = f.read()
    m = email.message_from_bytes(raw, policy=email.policy.compat32)
    leaves = [p for p in m.walk() if not p.is_multipart()]
    plain = [p for p in leaves if p.get_content_type() == 'text/plain'
             and p.get_content_disposition() != 'attachment']
    entry = {}
    try:
        subject = m.get('subject')
        if subject is not None:
            parts = email.header.decode_header(subject)
            entry['subject'] = str(email.header.make_header(parts))
    except Exception:
        pass
    # Our reader keeps an enclosed message whole and reads a type without a
    # subtype as no text; python opens the one and defaults the other.
    enclosed = any(p.get_content_maintype() == 'message' for p in m.walk())
    typed = all('/' in (p.get('content-type') or 'text/plain').split(';')[0] for p in leaves)
    if len(plain) == 1 and not enclosed and typed and not m.defects:
        p = plain[0]
        try:
            data = p.get_payload(decode=True) or b''
            text = data.decode(p.get_content_charset() or 'us-ascii')
            entry['text'] = text
        except Exception:
            pass
    out[path] = entry
print(json.dumps(out))
)PY";

std::vector<std::string> MessageFiles() {
    std::vector<std::string> paths;
    for (const std::string& name : FilesStartingWith(kCPythonMessages, "msg_"))
        paths.push_back(std::string(kCPythonMessages) + "/" + name);
    return paths;
}

// Line ends and trailing blanks do not count.
std::string Normal(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i] == '\r' ? '\n' : s[i];
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\t'))
        out.pop_back();
    return out;
}

class EMStoreEmlImport : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        AddAccount("acc-1", "me@x.test");
        ASSERT_TRUE(EMStore::Save());
    }
    // What a refused import must leave as it was.
    struct Snapshot {
        std::string settings, index;
        std::vector<std::string> eml;
        int32_t messages, seq;
    };
    Snapshot Take() {
        return {Settings(), Index(), FilesStartingWith(Path("eml"), "m"), S().messages.count,
                S().nextSeq};
    }
    void ExpectSame(const Snapshot& a, const std::string& what) {
        Snapshot b = Take();
        EXPECT_EQ(a.settings, b.settings) << what;
        EXPECT_EQ(a.index, b.index) << what;
        EXPECT_EQ(a.eml, b.eml) << what;
        EXPECT_EQ(a.messages, b.messages) << what;
        EXPECT_EQ(a.seq, b.seq) << what;
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = Path(name);
        WriteFile(path, bytes);
        return path;
    }
};

TEST_F(EMStoreEmlImport, CPythonTestMessagesImportOrFailCleanly) {
    std::vector<std::string> paths = MessageFiles();
    ASSERT_GE(paths.size(), 40u) << "install libpython3.11-testsuite";
    std::string list;
    for (const std::string& p : paths)
        list += p + "\n";
    int code = -1;
    std::string out = ztest::RunPython(kPythonBodies, list, &code);
    ASSERT_EQ(code, 0) << out;
    nlohmann::json python = nlohmann::json::parse(out);

    int bodies = 0, subjects = 0;
    std::vector<std::string> refused;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Snapshot before = Take();
        EMMessage m;
        ZString error;
        if (!EMStore::ImportEmlToFolder(path.c_str(), nullptr, nullptr, &m, &error)) {
            EXPECT_FALSE(error.IsEmpty());
            refused.push_back(path.substr(path.rfind('/') + 1));
            ExpectSame(before, path);
            continue;
        }
        EXPECT_EQ(S().messages.count, before.messages + 1);
        EXPECT_EQ(Str(m.id), "msg-" + std::to_string(before.seq + 1));
        EXPECT_EQ(Str(m.accountId), "acc-1");
        EXPECT_EQ(Str(m.folderId), "INBOX");
        EXPECT_FALSE(m.threadId.IsEmpty());
        EXPECT_TRUE(Exists(Path("eml/" + Str(m.id) + ".eml")));
        const nlohmann::json& py = python[path];
        if (py.contains("text")) {
            bodies++;
            // msg_15 nests a multipart that reuses its parent's boundary; we
            // keep the later inline text after python's body, python drops it.
            std::string name = path.substr(path.rfind('/') + 1);
            std::string ours = Normal(Str(m.textBody)), theirs = Normal(py["text"]);
            if (name == "msg_15.txt")
                EXPECT_EQ(ours.rfind(theirs, 0), 0u) << ours;
            else
                EXPECT_EQ(ours, theirs);
        }
        if (py.contains("subject") &&
            py["subject"].get<std::string>().find('\n') == std::string::npos) {
            subjects++;
            EXPECT_EQ(Str(m.subject), py["subject"].get<std::string>());
        }
    }
    // The one file without a header line is the only one refused.
    EXPECT_EQ(refused, std::vector<std::string>{"msg_19.txt"});
    EXPECT_GE(bodies, 12);
    EXPECT_GE(subjects, 30);

    // Everything imported is there after a restart, bodies from the files.
    int32_t count = S().messages.count;
    std::string text = Str(S().messages.items[0].textBody);
    Restart();
    ASSERT_EQ(S().messages.count, count);
    EMMessage first;
    ASSERT_TRUE(EMStore::FindMessage(Str(S().messages.items[0].id).c_str(), &first));
    EXPECT_EQ(Normal(Str(first.textBody)), Normal(text));
}

const char kPlain[] = "From: Boss <boss@corp.test>\r\n"
                      "To: me@x.test\r\n"
                      "Subject: Quarterly numbers\r\n"
                      "Content-Type: text/plain; charset=utf-8\r\n"
                      "\r\n"
                      "Please send the numbers.\r\n";

TEST_F(EMStoreEmlImport, FilesTheReaderRefusesChangeNothing) {
    ASSERT_EQ(mkdir(Path("a-folder").c_str(), 0700), 0);
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"empty", Write("empty.eml", "")},
        {"no header", Write("plain.eml", "just some text\r\nand more\r\n")},
        {"missing", Path("missing.eml")},
        {"a folder", Path("a-folder")},
        {"empty path", ""},
    };
    for (const Case& c : cases) {
        Snapshot before = Take();
        ZString error, expected;
        EMMessage m, direct;
        EXPECT_FALSE(EMStore::ImportEmlToFolder(c.path.c_str(), nullptr, nullptr, &m, &error))
            << c.name;
        EXPECT_FALSE(EMMime::ReadEmlFile(c.path.c_str(), &direct, &expected)) << c.name;
        EXPECT_FALSE(error.IsEmpty()) << c.name;
        EXPECT_EQ(Str(error), Str(expected)) << c.name; // the reader's own words
        ExpectSame(before, c.name);
    }
    ZString error;
    EXPECT_FALSE(EMStore::ImportEmlToFolder(nullptr, nullptr, nullptr, nullptr, &error));
    EXPECT_FALSE(error.IsEmpty());
}

TEST_F(EMStoreEmlImport, TargetsMustNameStoredRecords) {
    std::string path = Write("plain.eml", kPlain);
    struct Case {
        const char* account;
        const char* folder;
        const char* error;
    };
    const Case cases[] = {{"acc-nope", nullptr, "Account not found"},
                          {nullptr, "NOPE", "Folder not found"},
                          {"acc-1", "STARRED", "Folder not found"},
                          {"acc-1", "TODO", "Folder not found"}};
    for (const Case& c : cases) {
        Snapshot before = Take();
        ZString error;
        EXPECT_FALSE(
            EMStore::ImportEmlToFolder(path.c_str(), c.account, c.folder, nullptr, &error));
        EXPECT_EQ(Str(error), c.error);
        ExpectSame(before, c.error);
    }

    // Index lines of unknown accounts are dropped at the next start: no
    // account, no import.
    S().accounts.Clear(false);
    ZString error;
    EXPECT_FALSE(EMStore::ImportEmlToFolder(path.c_str(), nullptr, nullptr, nullptr, &error));
    EXPECT_EQ(Str(error), "No account to import into");
    EXPECT_EQ(S().messages.count, 0);

    AddAccount("acc-1", "me@x.test");
    while (S().messages.count < 50000)
        AddMessage("m" + std::to_string(S().messages.count), "acc-1");
    EXPECT_FALSE(EMStore::ImportEmlToFolder(path.c_str(), nullptr, nullptr, nullptr, &error));
    EXPECT_EQ(Str(error), "Message store full");
    EXPECT_EQ(S().messages.count, 50000);
    // The file is read first: a file the reader refuses says why, full or not.
    EXPECT_FALSE(EMStore::ImportEmlToFolder(Write("text.eml", "no header\r\n").c_str(), nullptr,
                                            nullptr, nullptr, &error));
    EXPECT_EQ(Str(error), "No valid RFC 5322 headers found in EML");
    S().messages.Clear(false);
}

TEST_F(EMStoreEmlImport, SenderFlagsRulesAndTarget) {
    AddAccount("acc-2", "other@x.test");
    EMContact* boss = EMStore::AppendContact();
    boss->id = Z("ct-7");
    boss->email = Z("BOSS@corp.test");
    boss->isBlacklisted = true;
    EMRule rule;
    rule.name = Z("numbers");
    rule.condField = Z("SUBJECT");
    rule.condValue = Z("quarterly");
    rule.actionAddTag = Z("tag-urgent");
    rule.actionMarkStarred = true;
    ASSERT_TRUE(EMStore::SaveRule(rule, nullptr));
    std::string path = Write("plain.eml", kPlain);

    EMMessage m;
    ZString error;
    ASSERT_TRUE(EMStore::ImportEmlToFolder(path.c_str(), "acc-2", "ARCHIVE", &m, &error))
        << Str(error);
    EXPECT_EQ(Str(m.accountId), "acc-2");
    EXPECT_EQ(Str(m.folderId), "ARCHIVE");
    EXPECT_EQ(Str(m.threadId), "Quarterly numbers"); // the reader threads by subject
    EXPECT_EQ(m.spamScore, 98);                      // the black-listed sender
    EXPECT_TRUE(m.isStarred);
    EXPECT_EQ(Str(m.tags), "tag-urgent");
    EXPECT_EQ(S().rules.items[0].hitCount, 1);
    EXPECT_TRUE(m.bodyLoaded);
    EXPECT_EQ(Normal(Str(m.textBody)), "Please send the numbers.");
    int32_t archive = EMStoreFindId(S().folders, "ARCHIVE");
    EXPECT_EQ(S().folders.items[archive].totalCount, 1);

    // No duplicate check: the same file again is a second message.
    ASSERT_TRUE(EMStore::ImportEmlToFolder(path.c_str(), nullptr, nullptr, nullptr, &error));
    EXPECT_EQ(S().messages.count, 2);
    EXPECT_EQ(Str(S().messages.items[1].accountId), "acc-1");

    Restart();
    ASSERT_EQ(S().messages.count, 2);
    EMMessage again;
    ASSERT_TRUE(EMStore::FindMessage(Str(m.id).c_str(), &again));
    EXPECT_EQ(Str(again.subject), "Quarterly numbers");
    EXPECT_EQ(Normal(Str(again.textBody)), "Please send the numbers.");
    EXPECT_EQ(again.spamScore, 98);
}

// A file saved by a Windows program starts with a UTF-8 byte-order mark:
// the headers after it are all read, the first one too.
TEST_F(EMStoreEmlImport, ByteOrderMarkBeforeTheHeaders) {
    std::string path = Write("bom.eml", std::string("\xEF\xBB\xBF") + kPlain);
    EMMessage m;
    ZString error;
    ASSERT_TRUE(EMStore::ImportEmlToFolder(path.c_str(), nullptr, "INBOX", &m, &error))
        << Str(error);
    EXPECT_EQ(Str(m.fromAddr), "boss@corp.test");
    EXPECT_EQ(Str(m.fromName), "Boss");
    EXPECT_EQ(Str(m.subject), "Quarterly numbers");
    EXPECT_EQ(Normal(Str(m.textBody)), "Please send the numbers.");
}

TEST_F(EMStoreEmlImport, TruncatedMessageImportsWhatItHolds) {
    std::string full = std::string("From: a@x.test\r\n"
                                   "Subject: cut short\r\n"
                                   "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
                                   "\r\n"
                                   "--b1\r\n"
                                   "Content-Type: text/plain\r\n"
                                   "\r\n"
                                   "The text part.\r\n"
                                   "--b1\r\n"
                                   "Content-Type: application/octet-stream; name=\"data.bin\"\r\n"
                                   "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
                                   "Content-Transfer-Encoding: base64\r\n"
                                   "\r\n") +
                       std::string(4000, 'Q') + "\r\n--b1--\r\n";
    std::string cut = full.substr(0, full.size() / 2);
    EMMessage m;
    ZString error;
    ASSERT_TRUE(
        EMStore::ImportEmlToFolder(Write("cut.eml", cut).c_str(), nullptr, nullptr, &m, &error))
        << Str(error);
    EXPECT_EQ(Str(m.subject), "cut short");
    EXPECT_EQ(Normal(Str(m.textBody)), "The text part.");
    EXPECT_TRUE(Exists(Path("eml/" + Str(m.id) + ".eml")));
}

// What this process has read so far (its read calls), from /proc/self/io.
int64_t BytesRead() {
    std::string io = ReadFile("/proc/self/io");
    size_t at = io.find("rchar: ");
    return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

// Large files are refused by their size, or by their first bytes when they
// hold no header, before the rest is read: bounded by what is read, in
// sparse files that cost no disk.
TEST_F(EMStoreEmlImport, LargeFilesAreRefusedBeforeTheyAreRead) {
    struct Case {
        const char* name;
        int64_t size;
        std::string head; // the file's first bytes; zeros after them
        const char* error;
    };
    const std::string headers = "From: a@x.test\r\nSubject: big\r\n\r\n";
    const Case cases[] = {
        {"2,000,000,000 bytes without headers", 2000000000, "", "EML file is larger than 256 MiB"},
        {"3 GiB with headers", int64_t(3) << 30, headers, "EML file is larger than 256 MiB"},
        {"just over the limit", (int64_t(256) << 20) + 1, headers,
         "EML file is larger than 256 MiB"},
        {"200,000,000 bytes without headers", 200000000, "no header line here\r\n",
         "No valid RFC 5322 headers found in EML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Write("large.eml", c.head);
        ASSERT_EQ(truncate(path.c_str(), c.size), 0);
        Snapshot before = Take();
        ZString error;
        int64_t start = BytesRead();
        ASSERT_GE(start, 0);
        EXPECT_FALSE(EMStore::ImportEmlToFolder(path.c_str(), nullptr, nullptr, nullptr, &error));
        EXPECT_LT(BytesRead() - start, 4 << 20);
        EXPECT_EQ(Str(error), c.error);
        ExpectSame(before, c.name);
        ASSERT_EQ(unlink(path.c_str()), 0);
    }
}

// A message with 20 attachments: the record lists the first 16, the stored
// file is the imported one byte for byte, and an export hands on all 20
// (python's email package reads them back).
TEST_F(EMStoreEmlImport, EveryAttachmentIsKept) {
    std::string eml = "From: a@x.test\r\nTo: me@x.test\r\nSubject: twenty\r\n"
                      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                      "--b\r\nContent-Type: text/plain\r\n\r\nTwenty files.\r\n";
    for (int i = 1; i <= 20; i++) {
        std::string n = std::to_string(i);
        eml += "--b\r\nContent-Type: application/octet-stream; name=\"f" + n +
               ".bin\"\r\nContent-Disposition: attachment; filename=\"f" + n +
               ".bin\"\r\n\r\ncontent of file " + n + "\r\n";
    }
    eml += "--b--\r\n";
    EMMessage m;
    ZString error;
    ASSERT_TRUE(
        EMStore::ImportEmlToFolder(Write("twenty.eml", eml).c_str(), nullptr, nullptr, &m, &error))
        << Str(error);
    EXPECT_EQ(m.attachmentCount, 16);
    EXPECT_EQ(ReadFile(Path("eml/" + Str(m.id) + ".eml")), eml);

    Restart();
    std::string dest = Path("exported.eml");
    ASSERT_TRUE(EMStore::ExportMessageToEml(Str(m.id).c_str(), dest.c_str(), &error)) << Str(error);
    int code = -1;
    std::string out = ztest::RunPython(
        "import email, json, sys\n"
        "m = email.message_from_bytes(sys.stdin.buffer.read())\n"
        "print(json.dumps({p.get_filename(): p.get_payload(decode=True).decode().strip()\n"
        "                  for p in m.walk() if p.get_filename()}))\n",
        ReadFile(dest), &code);
    ASSERT_EQ(code, 0) << out;
    nlohmann::json files = nlohmann::json::parse(out);
    ASSERT_EQ(files.size(), 20u) << out;
    for (int i = 1; i <= 20; i++)
        EXPECT_EQ(files["f" + std::to_string(i) + ".bin"], "content of file " + std::to_string(i));
}

// A message file or save that cannot be written takes the import back:
// no record, no file, the id and the rules' hit counts as they were.
TEST_F(EMStoreEmlImport, FailedWritesLeaveNothingBehind) {
    EMRule rule;
    rule.name = Z("all");
    rule.condField = Z("SUBJECT");
    rule.condValue = Z("numbers");
    rule.actionMarkRead = true;
    ASSERT_TRUE(EMStore::SaveRule(rule, nullptr));
    std::string path = Write("plain.eml", kPlain);
    const char* blockers[] = {"eml/msg-2002.eml", "mail_index.jsonl", "ostrel_settings.json"};
    for (const char* blocker : blockers) {
        SCOPED_TRACE(blocker);
        ASSERT_EQ(S().nextSeq, 2001);
        Snapshot before = Take();
        std::string blocked = Path(blocker);
        bool existed = Exists(blocked);
        std::string kept = ReadFile(blocked);
        if (existed) {
            ASSERT_EQ(unlink(blocked.c_str()), 0);
        }
        ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
        ZString error;
        EXPECT_FALSE(EMStore::ImportEmlToFolder(path.c_str(), nullptr, nullptr, nullptr, &error));
        EXPECT_FALSE(error.IsEmpty());
        EXPECT_EQ(S().messages.count, 0);
        EXPECT_EQ(S().nextSeq, 2001);
        EXPECT_EQ(S().rules.items[0].hitCount, 0);
        ASSERT_EQ(rmdir(blocked.c_str()), 0);
        if (existed) WriteFile(blocked, kept);
        ExpectSame(before, blocker);
    }
    ZString error;
    EXPECT_TRUE(EMStore::ImportEmlToFolder(path.c_str(), nullptr, nullptr, nullptr, &error))
        << Str(error);
}

} // namespace
