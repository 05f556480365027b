// Attachment files: one by id or "*" (the first slot, inline or not), all
// but the inline ones; the error texts; and hostile names, which never put a
// file anywhere but the target folder (a link planted there included).
#include "EMMailFixture.h"
#include "EMMimeTransfer.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace emstoretest;

// One attachment as a test describes it; AddWith copies slot i into the message's attachment i.
// The id and the file name are plain pointers, so the strings behind them must outlive the slot.
struct Slot {
    const char* id;
    const char* fileName;
    bool isInline;
    std::string bytes; // "" for an attachment without content
};

class EMStoreAttachmentFiles : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        AddAccount("acc-1", "me@x.test");
    }
    // Puts a message straight into the store with its content in memory, so these tests need no
    // .eml file. The number of slots is not checked against the attachment array, so a caller with
    // a long list spreads it over several messages, as the hostile-names test does with its 19
    // names.
    void AddWith(const std::string& id, const std::vector<Slot>& slots) {
        EMMessage& m = AddMessage(id, "acc-1");
        m.subject = Z("with attachments");
        for (size_t i = 0; i < slots.size(); i++) {
            EMAttachment& a = m.attachments[i];
            a.id = Z(slots[i].id);
            a.fileName = Z(slots[i].fileName);
            a.isInline = slots[i].isInline;
            a.mimeType = Z("application/octet-stream");
            // An empty slot leaves dataBase64 unset. That is how a test gets an attachment with a
            // name but no content, which a single save refuses and a save of all skips.
            if (!slots[i].bytes.empty())
                a.dataBase64 =
                    EMMime::EncodeBase64(reinterpret_cast<const uint8_t*>(slots[i].bytes.data()),
                                         int32_t(slots[i].bytes.size()), true);
        }
        m.attachmentCount = int32_t(slots.size());
    }
    // Every path under the root, folders marked with a trailing "/".
    std::vector<std::string> Tree(const std::string& dir = "") {
        // The result is relative to the root, as is the dir argument, so two snapshots can be
        // compared entry by entry.
        std::vector<std::string> all;
        std::string base = dir.empty() ? root : root + "/" + dir;
        for (const std::string& name : FilesStartingWith(base, "")) {
            // The listing includes the folder itself and its parent; following them would recurse
            // without end.
            if (name == "." || name == "..") continue;
            std::string rel = dir.empty() ? name : dir + "/" + name;
            struct stat st;
            // lstat looks at the entry itself. With stat, a link to a folder would count as a
            // folder and the walk would leave the root through it.
            lstat((root + "/" + rel).c_str(), &st);
            all.push_back(S_ISDIR(st.st_mode) ? rel + "/" : rel);
            // A folder is listed before its content, for example "all/" and then "all/x.txt".
            if (S_ISDIR(st.st_mode))
                for (const std::string& sub : Tree(rel))
                    all.push_back(sub);
        }
        return all;
    }
};

TEST_F(EMStoreAttachmentFiles, OneAttachment) {
    AddWith("msg-1", {{"att-1", "logo.png", true, "PNGDATA"},
                      {"att-2", "report.pdf", false, "PDF bytes"},
                      {"att-3", "empty.txt", false, ""}});
    // An empty destination means the attachments folder under the root and the attachment's own
    // name; otherwise the destination is the full path of the file to write.
    struct Case {
        const char* message;
        const char* attachment;
        std::string destination;
        const char* error; // null: written
        std::string file, bytes;
    };
    // "*" takes att-1 although it is inline. An empty or null id is no substitute for "*": both
    // end as an unknown id. A destination in a folder that does not exist fails, as the folder is
    // not created for it.
    const Case cases[] = {
        {"msg-1", "*", "", nullptr, "attachments/logo.png", "PNGDATA"},
        {"msg-1", "att-2", "", nullptr, "attachments/report.pdf", "PDF bytes"},
        {"msg-1", "att-2", Path("chosen name.bin"), nullptr, "chosen name.bin", "PDF bytes"},
        {"msg-1", "att-3", "", "Failed to write attachment file", "", ""},
        {"msg-1", "att-9", "", "Attachment ID not found", "", ""},
        {"msg-1", "", "", "Attachment ID not found", "", ""},
        {"msg-1", nullptr, "", "Attachment ID not found", "", ""},
        {"msg-9", "*", "", "Message not found", "", ""},
        {"msg-1", "att-2", Path("no-such-dir/x.pdf"), "Failed to write attachment file", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attachment ? c.attachment : "null");
        // The preset value shows whether a failed save leaves the caller's path alone.
        ZString written = Z("untouched"), error;
        bool ok = EMStore::SaveAttachmentToFile(c.message, c.attachment, c.destination.c_str(),
                                                &written, &error);
        EXPECT_EQ(ok, c.error == nullptr) << Str(error);
        if (!ok) {
            EXPECT_EQ(Str(error), c.error);
            EXPECT_EQ(Str(written), "untouched");
            continue;
        }
        EXPECT_EQ(Str(written), Path(c.file));
        EXPECT_EQ(ReadFile(Path(c.file)), c.bytes);
        // Only the owner may read or write a saved attachment, whether the path was chosen by the
        // store or by the caller.
        struct stat st;
        ASSERT_EQ(stat(Path(c.file).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // With no attachments there is no first slot, so "*" fails like an unknown id and not like a
    // missing message.
    AddWith("msg-2", {});
    ZString error;
    EXPECT_FALSE(EMStore::SaveAttachmentToFile("msg-2", "*", nullptr, nullptr, &error));
    EXPECT_EQ(Str(error), "Attachment ID not found");
}

TEST_F(EMStoreAttachmentFiles, AllButTheInlineOnes) {
    AddWith("msg-1", {{"att-1", "logo.png", true, "PNGDATA"},
                      {"att-2", "same.txt", false, "first"},
                      {"att-3", "empty.txt", false, ""},
                      {"att-4", "same.txt", false, "second"},
                      {"att-5", "other.txt", false, "other"}});
    // Starts at a value no save can report, so the count checked below must have been written by
    // the call.
    int32_t count = -1;
    ZString error;
    std::string folder = Path("picked");
    ASSERT_TRUE(EMStore::SaveAllAttachments("msg-1", folder.c_str(), &count, &error)) << Str(error);
    EXPECT_EQ(count, 3); // both same.txt count; the empty one does not
    // The two same.txt attachments share one file. They are saved in slot order, so the later one
    // replaces the earlier and "second" remains.
    EXPECT_EQ(FilesStartingWith(folder, ""),
              (std::vector<std::string>{".", "..", "other.txt", "same.txt"}));
    EXPECT_EQ(ReadFile(folder + "/same.txt"), "second");

    // A null folder selects the attachments folder under the root.
    ASSERT_TRUE(EMStore::SaveAllAttachments("msg-1", nullptr, &count, &error));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ReadFile(Path("attachments/other.txt")), "other");

    // One inline and one empty attachment leave nothing to save. That is an error, and the count
    // goes from the 3 of the last call back to 0.
    AddWith("msg-2", {{"att-1", "logo.png", true, "PNGDATA"}, {"att-2", "e.txt", false, ""}});
    EXPECT_FALSE(EMStore::SaveAllAttachments("msg-2", folder.c_str(), &count, &error));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Str(error), "No downloadable attachments found");
    EXPECT_FALSE(EMStore::SaveAllAttachments("msg-9", folder.c_str(), &count, &error));
    EXPECT_EQ(Str(error), "Message not found");
    // The folder "picked" was created by its save, but here the parent is absent too, and the save
    // fails instead of creating both levels.
    EXPECT_FALSE(
        EMStore::SaveAllAttachments("msg-1", Path("missing/parent").c_str(), &count, &error));
    EXPECT_EQ(Str(error), "Failed to write attachment file");
}

// A direction control in a sender's name would make the file manager show
// ".jpg" for a file that is an ".exe".
TEST_F(EMStoreAttachmentFiles, SavedNamesLoseDirectionControls) {
    // Each control is a single character of three bytes and becomes a single "_", so the real
    // ending .exe stays last and visible.
    AddWith("msg-1", {{"att-1", "photo.jpg\u202Egpj.exe", false, "MZ"},
                      {"att-2", "\u2067report\u2069.pdf\u200E", false, "PDF"}});
    ZString written, error;
    ASSERT_TRUE(EMStore::SaveAttachmentToFile("msg-1", "att-1", nullptr, &written, &error));
    EXPECT_EQ(Str(written), Path("attachments/photo.jpg_gpj.exe"));
    int32_t count = 0;
    // Saving all must clean names the same way as saving one; both names are checked in a folder
    // chosen by the caller.
    ASSERT_TRUE(EMStore::SaveAllAttachments("msg-1", Path("all").c_str(), &count, &error));
    EXPECT_EQ(FilesStartingWith(Path("all"), ""),
              (std::vector<std::string>{".", "..", "_report_.pdf_", "photo.jpg_gpj.exe"}));
}

TEST_F(EMStoreAttachmentFiles, BodiesAreReadForTheSaveAndLetGo) {
    // The message is built by hand and written to disk, because this test is about a body that is
    // not in memory.
    EMMessage& m = AddMessage("msg-1", "acc-1");
    m.subject = Z("from the file");
    m.attachments[0].fileName = Z("a.txt");
    m.attachments[0].dataBase64 = Z("aGVsbG8="); // "hello"
    m.attachmentCount = 1;
    // The .eml file and the index must both be on disk before the restart: the index brings the
    // message back, the .eml file its attachment.
    ASSERT_TRUE(EMStore::WriteMessageEml(m));
    ASSERT_TRUE(EMStore::Save());
    Restart();
    // Without this the save could use a body still in memory, and the test would prove nothing
    // about reading it from the file.
    ASSERT_FALSE(S().messages.items[0].bodyLoaded);
    ZString written, error;
    ASSERT_TRUE(EMStore::SaveAttachmentToFile("msg-1", "*", nullptr, &written, &error))
        << Str(error);
    EXPECT_EQ(ReadFile(Str(written)), "hello");
    // The body read for the save must not stay behind in the stored message, or saving attachments
    // would keep adding to the memory in use.
    EXPECT_FALSE(S().messages.items[0].bodyLoaded);

    // The index still lists the message but its body is gone, so the error speaks of the body and
    // not of a missing message or attachment.
    ASSERT_EQ(unlink(Path("eml/msg-1.eml").c_str()), 0);
    Restart();
    EXPECT_FALSE(EMStore::SaveAttachmentToFile("msg-1", "*", nullptr, &written, &error));
    EXPECT_EQ(Str(error), "Message body unavailable");
}

TEST_F(EMStoreAttachmentFiles, HostileNamesStayInTheTargetFolder) {
    const char* names[] = {"../../evil.exe",
                           "/etc/passwd",
                           "..\\..\\win.ini",
                           "a/../../b.txt",
                           "C:\\Windows\\system32\\x.dll",
                           "C:evil",
                           "....//....//x",
                           "..",
                           ".",
                           "",
                           "con.txt",
                           "LPT1",
                           ".hidden",
                           "name. ",
                           "tab\there",
                           "line\r\nbreak.txt",
                           "%2e%2e%2fenc",
                           "报告/../../逃逸.pdf",
                           "\x7f\x01\x1b[31m.txt"};
    // All ids are collected before the first slot takes a pointer to one. Adding to the vector
    // later could move its strings and leave those pointers dangling.
    std::vector<Slot> slots;
    std::vector<std::string> ids;
    for (size_t i = 0; i < sizeof names / sizeof names[0]; i++)
        ids.push_back("att-" + std::to_string(i));
    for (size_t i = 0; i < ids.size(); i++)
        slots.push_back({ids[i].c_str(), names[i], false, "data " + std::to_string(i)});
    // The first 16 names go to msg-1 and the other three to msg-2.
    std::vector<Slot> first(slots.begin(), slots.begin() + 16);
    std::vector<Slot> rest(slots.begin() + 16, slots.end());
    AddWith("msg-1", first);
    AddWith("msg-2", rest);

    // A link planted in the folder is replaced, not followed.
    WriteFile(Path("outside.txt"), "outside");
    // The first hostile name is cut down to evil.exe, so its save lands exactly on this link. The
    // attachments folder must already exist here, or the link cannot be made.
    ASSERT_EQ(symlink(Path("outside.txt").c_str(), Path("attachments/evil.exe").c_str()), 0);
    // Taken after the link is planted, so that the link and outside.txt count as old entries in
    // the comparison below.
    std::vector<std::string> before = Tree();

    for (const Slot& s : slots) {
        ZString written, error;
        // The position of the slot in the vector tells which message holds it, so the loop must go
        // by reference; a copy would have an unrelated address.
        const char* message = &s - slots.data() < 16 ? "msg-1" : "msg-2";
        ASSERT_TRUE(EMStore::SaveAttachmentToFile(message, s.id, nullptr, &written, &error))
            << s.fileName << ": " << Str(error);
        std::string path = Str(written);
        // The path must start with the attachments folder and hold no further slash, so the file
        // lies directly in it and not in a subfolder.
        EXPECT_EQ(path.rfind(Path("attachments/"), 0), 0u) << path;
        EXPECT_EQ(path.find('/', Path("attachments/").size()), std::string::npos) << path;
    }
    int32_t count = 0;
    ZString error;
    // Both messages are saved into the same folder, so the second save also has to work with a
    // folder that already exists.
    ASSERT_TRUE(EMStore::SaveAllAttachments("msg-1", Path("all").c_str(), &count, &error));
    ASSERT_TRUE(EMStore::SaveAllAttachments("msg-2", Path("all").c_str(), &count, &error));

    // A save that followed the link would have left "data 0" here.
    EXPECT_EQ(ReadFile(Path("outside.txt")), "outside");
    struct stat st;
    // stat would follow the link and report a regular file even if the link were still there. The
    // tree comparison cannot tell either, as the entry keeps its name.
    ASSERT_EQ(lstat(Path("attachments/evil.exe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    for (const std::string& entry : Tree()) {
        bool old = std::find(before.begin(), before.end(), entry) != before.end();
        bool inside =
            entry.rfind("attachments/", 0) == 0 || entry.rfind("all/", 0) == 0 || entry == "all/";
        EXPECT_TRUE(old || inside) << entry;
        // "all/" is the new folder itself. In the other entries the first slash ends the folder
        // name, and a second one would mean a subfolder.
        if (inside && entry != "all/") {
            EXPECT_EQ(entry.find('/', entry.find('/') + 1), std::string::npos) << entry;
        }
    }
}

} // namespace
