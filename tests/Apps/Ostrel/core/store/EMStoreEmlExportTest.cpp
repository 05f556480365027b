// .eml export: the file python's email reads back and munpack unpacks to the
// same attachment bytes (SHA-256); without a destination the message's own
// file is left as it is, written only when missing, and never from a record
// whose body could not be read; the export folder is a folder of its own,
// whose copies the store never reads.
#include "EMMailFixture.h"
#include "EMMimeTransfer.h"
#include "ZTestSupport.h"

#include <nlohmann/json.hpp>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace emstoretest;

// Checks ExportMessageToEml by handing its files to other programs: python's email package and
// munpack take them apart, and sha256sum compares the attachments with the bytes put in. The
// fixture stores one message with a PDF and an inline image, writes its .eml and saves the index,
// so each test starts with the body both in memory and on disk. The tests then take away the file,
// the loaded body or both, to see which source an export uses and when it must refuse. Inode
// numbers tell a file left alone from one written anew. The random bytes come from fixed seeds, so
// each run sees the same attachments.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (char& c : out)
        c = char(rng() & 0xFF);
    return out;
}

// The size is that of the decoded bytes, not of the base64 text: 5000 bytes become 6668 characters
// before any line breaks.
void SetContent(EMAttachment& a, const std::string& bytes) {
    a.dataBase64 = EMMime::EncodeBase64(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        int32_t(bytes.size()), true);
    a.sizeBytes = bytes.size();
}

// The tool prints the digest and then a file name; the first 64 characters are the digest in hex,
// the form python's hexdigest gives as well.
std::string Sha256(const std::string& bytes) {
    int code = -1;
    std::string out = ztest::RunCommand("sha256sum", bytes, &code);
    return out.substr(0, 64);
}

// A file replaced by a new one gets another inode even when the bytes are equal, which comparing
// contents would miss. A missing file gives 0.
ino_t ExportInode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class EMStoreEmlExport : public StoreTest {
protected:
    // The base class opens the store, so it has to run before records are added.
    void SetUp() override {
        StoreTest::SetUp();
        AddAccount("acc-1", "me@x.test");
        pdf = RandomBytes(5000, 1);
        png = RandomBytes(700, 2);
        EMMessage& m = AddMessage("msg-3001", "acc-1");
        // The sender's name, the subject and one file name are not ASCII, so the header encoding
        // is tested along with the body.
        m.fromName = Z("王五");
        m.fromAddr = Z("wang@x.test");
        m.toList = Z("me@x.test");
        m.subject = Z("导出测试 Export");
        m.textBody = Z("第一行\nline two");
        m.dateSec = 1767261600;
        EMAttachment& a = m.attachments[0];
        a.id = Z("att-1");
        a.fileName = Z("报告 Q3.pdf");
        a.mimeType = Z("application/pdf");
        SetContent(a, pdf);
        EMAttachment& b = m.attachments[1];
        b.id = Z("att-2");
        b.fileName = Z("logo.png");
        b.mimeType = Z("image/png");
        b.isInline = true;
        b.contentId = Z("logo");
        SetContent(b, png);
        m.attachmentCount = 2;
        // The body goes to the .eml and the record to the index. After a restart the record comes
        // back without its body, which is then read from this file, so both have to be written.
        ASSERT_TRUE(EMStore::WriteMessageEml(m));
        ASSERT_TRUE(EMStore::Save());
    }
    std::string pdf, png;
};

TEST_F(EMStoreEmlExport, PythonAndMunpackReadTheExport) {
    std::string dest = Path("out/export.eml");
    // The test makes the folder itself: an export into a folder that does not exist fails, as a
    // later test expects.
    ASSERT_EQ(mkdir(Path("out").c_str(), 0700), 0);
    ZString error;
    ASSERT_TRUE(EMStore::ExportMessageToEml("msg-3001", dest.c_str(), &error)) << Str(error);
    std::string eml = ReadFile(dest);

    int code = -1;
    // The digests are keyed by the decoded file name, so a name that was garbled on the way finds
    // no entry and fails the comparison below.
    std::string out = ztest::RunPython(
        "import email, email.policy, hashlib, json, sys\n"
        "m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)\n"
        "atts = {p.get_filename(): hashlib.sha256(p.get_payload(decode=True)).hexdigest()\n"
        "        for p in m.walk() if p.get_filename()}\n"
        "print(json.dumps({'subject': str(m['subject']), 'from': "
        "m['from'].addresses[0].addr_spec,\n"
        "                  'text': m.get_body(('plain',)).get_content(), 'atts': atts,\n"
        "                  'defects': len(m.defects)}))\n",
        eml, &code);
    ASSERT_EQ(code, 0) << out;
    nlohmann::json py = nlohmann::json::parse(out);
    EXPECT_EQ(py["subject"], "导出测试 Export");
    EXPECT_EQ(py["from"], "wang@x.test");
    EXPECT_NE(py["text"].get<std::string>().find("line two"), std::string::npos);
    EXPECT_EQ(py["defects"], 0);
    EXPECT_EQ(py["atts"]["报告 Q3.pdf"], Sha256(pdf));
    EXPECT_EQ(py["atts"]["logo.png"], Sha256(png));

    std::string unpacked = Path("unpacked");
    ASSERT_EQ(mkdir(unpacked.c_str(), 0700), 0);
    ztest::RunCommand("munpack -q -C '" + unpacked + "' '" + dest + "'", "", &code);
    ASSERT_EQ(code, 0);
    std::vector<std::string> hashes;
    // Files are matched by content, since munpack may choose other names for them. The empty
    // prefix lists everything, the two dot entries included, and these are skipped. Other files,
    // such as the text part, may be there too; each attachment only has to be among them.
    for (const std::string& name : FilesStartingWith(unpacked, ""))
        if (name != "." && name != "..") hashes.push_back(Sha256(ReadFile(unpacked + "/" + name)));
    for (const std::string* bytes : {&pdf, &png})
        EXPECT_NE(std::find(hashes.begin(), hashes.end(), Sha256(*bytes)), hashes.end());
}

TEST_F(EMStoreEmlExport, WithoutDestinationTheOwnFileStays) {
    std::string own = Path("eml/msg-3001.eml");
    // Text the record could not produce: a file written again from the record would lose the
    // X-As-Received header and the subject.
    WriteFile(own, "X-As-Received: yes\r\nSubject: the original\r\n\r\nbody\r\n");
    ino_t inode = ExportInode(own);
    ZString error;
    // Null, an empty path and the message's own path all mean its own file. The export reports
    // success, and neither the inode nor the bytes may change.
    for (const char* dest : {static_cast<const char*>(nullptr), "", own.c_str()}) {
        EXPECT_TRUE(EMStore::ExportMessageToEml("msg-3001", dest, &error)) << Str(error);
        EXPECT_EQ(ExportInode(own), inode);
        EXPECT_EQ(ReadFile(own), "X-As-Received: yes\r\nSubject: the original\r\n\r\nbody\r\n");
    }

    // Missing, and the record holds the body: written from it.
    ASSERT_EQ(unlink(own.c_str()), 0);
    EXPECT_TRUE(EMStore::ExportMessageToEml("msg-3001", nullptr, &error)) << Str(error);
    EXPECT_NE(ReadFile(own).find("line two"), std::string::npos);

    // An id of nothing but other bytes names msg.eml.
    EMMessage& odd = AddMessage("@@@ ###", "acc-1");
    odd.subject = Z("odd");
    EXPECT_TRUE(EMStore::ExportMessageToEml("@@@ ###", nullptr, &error)) << Str(error);
    EXPECT_NE(ReadFile(Path("eml/msg.eml")).find("odd"), std::string::npos);

    // The writer's own failure and words.
    EXPECT_FALSE(EMStore::ExportMessageToEml("msg-3001", Path("no/such/dir.eml").c_str(), &error));
    // The text of this error is left open; only the store's own messages are compared word for
    // word.
    EXPECT_FALSE(error.IsEmpty());

    EXPECT_FALSE(EMStore::ExportMessageToEml("msg-nope", nullptr, &error));
    EXPECT_EQ(Str(error), "Message not found");
    EXPECT_FALSE(EMStore::ExportMessageToEml("", nullptr, &error));
    EXPECT_FALSE(EMStore::ExportMessageToEml(nullptr, nullptr, &error));
    EXPECT_EQ(Str(error), "Message not found");
}

TEST_F(EMStoreEmlExport, NeverFromABodyThatCouldNotBeRead) {
    Restart(); // the record now comes from the index, its body from the file
    std::string own = Path("eml/msg-3001.eml");
    std::string dest = Path("copy.eml");
    ZString error;
    ASSERT_TRUE(EMStore::ExportMessageToEml("msg-3001", dest.c_str(), &error)) << Str(error);
    EXPECT_NE(ReadFile(dest).find("line two"), std::string::npos);
    EXPECT_FALSE(S().messages.items[0].bodyLoaded); // read for the export, not kept

    // With the file gone the body has no source left, as the index record came back without it. An
    // export now would yield a mail with headers and no text.
    ASSERT_EQ(unlink(own.c_str()), 0);
    ASSERT_EQ(unlink(dest.c_str()), 0);
    // Both targets must refuse, since each would be a different loss: a bodiless file in the
    // message folder would later pass for the message itself, and one at the destination for a
    // good copy.
    for (const char* to : {static_cast<const char*>(nullptr), dest.c_str()}) {
        EXPECT_FALSE(EMStore::ExportMessageToEml("msg-3001", to, &error));
        EXPECT_EQ(Str(error), "Message body unavailable");
    }
    // The refusal has to come before anything is created, so not even an empty file may be left.
    EXPECT_FALSE(Exists(own));
    EXPECT_FALSE(Exists(dest));
}

// A user who tidies the export folder loses no mail: it is not the
// message folder, and what is exported there is a copy.
TEST_F(EMStoreEmlExport, ExportsAreCopiesInAFolderOfTheirOwn) {
    ZString dir, messages;
    EMStore::GetEmlExportDir(dir);
    EMStore::GetMessageFileDir(messages);
    EXPECT_EQ(Str(dir), Path("exports"));
    EXPECT_EQ(Str(messages), Path("eml"));
    struct stat st {};
    ASSERT_EQ(stat(Path("exports").c_str(), &st), 0); // made at open, private
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string own = Path("eml/msg-3001.eml"), copy = Path("exports/msg-3001.eml");
    std::string before = ReadFile(own);
    ZString error;
    ASSERT_TRUE(EMStore::ExportMessageToEml("msg-3001", copy.c_str(), &error)) << Str(error);
    // The copy has the very bytes of the message's own file.
    EXPECT_EQ(ReadFile(copy), before);
    // Different inodes mean that the copy is no hard link, so changing it in place cannot reach
    // the stored message.
    EXPECT_NE(ExportInode(copy), ExportInode(own));
    // Deletes the copy as a user would; the restart then makes the store find the body and both
    // attachments again from its own folder.
    ASSERT_EQ(unlink(copy.c_str()), 0);
    Restart();
    EXPECT_EQ(ReadFile(own), before);
    EMMessage m;
    ASSERT_TRUE(EMStore::FindMessage("msg-3001", &m));
    EXPECT_NE(Str(m.textBody).find("line two"), std::string::npos);
    EXPECT_EQ(m.attachmentCount, 2);
}

} // namespace
