// What interrupted writes leave in the data root is put right at open: the
// store's own temporaries go, message files no index line names move to
// recovered/ and are counted in the open report; nothing else is touched.
#include "EMStoreFixture.h"
#include "ZAtomicFileWriter.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace emstoretest;
using EMStoreLeftovers = StoreTest;

const std::string kLeftoverHex = "0123456789abcdef0123456789abcdef";

std::string LeftoversReport() {
    ZString report;
    EMStore::GetOpenReport(report);
    return Str(report);
}

TEST_F(EMStoreLeftovers, OpenRemovesTheStoresOwnTemporariesOnly) {
    EMStore::Shutdown();
    const char* const gone[] = {"mail_index.jsonl.tmp-", "ostrel_settings.json.tmp-",
                                "eml/msg-2001.eml.tmp-", "attachments/report.pdf.tmp-",
                                "BrenlowMail_Contacts.vcf.tmp-"};
    for (const char* name : gone)
        WriteFile(Path(name + kLeftoverHex), std::string(1000, 'x'));
    WriteFile(Path("secrets/acc-2001.sec.tmp"), "sealed");
    WriteFile(Path("secrets/acc-2001.proxy.sec.tmp"), "sealed");
    // Names of other forms, other folders, and folders are left alone.
    const std::string kept[] = {"notes.tmp-123",
                                "x.tmp-" + std::string(32, 'A'),
                                "eml/readme.txt",
                                "secrets/notes.tmp",
                                "recovered/a.eml.tmp-" + kLeftoverHex,
                                "attachments/sub/b.pdf.tmp-" + kLeftoverHex};
    ASSERT_EQ(mkdir(Path("recovered").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Path("attachments/sub").c_str(), 0700), 0);
    for (const std::string& name : kept)
        WriteFile(Path(name), "user");
    ASSERT_EQ(mkdir(Path("eml/folder.tmp-" + kLeftoverHex).c_str(), 0700), 0);
    // A write of this process still under way keeps its temporary.
    ZAtomicFileWriter live;
    ASSERT_TRUE(live.Begin(Path("eml/live.eml").c_str(), false));
    ASSERT_TRUE(live.Write("live", 4));
    std::vector<std::string> liveTemporary = FilesStartingWith(Path("eml"), "live.eml.tmp-");
    ASSERT_EQ(liveTemporary.size(), 1u);

    ASSERT_TRUE(EMStore::Init(root.c_str()));
    for (const char* name : gone)
        EXPECT_FALSE(Exists(Path(name + kLeftoverHex))) << name;
    EXPECT_FALSE(Exists(Path("secrets/acc-2001.sec.tmp")));
    EXPECT_FALSE(Exists(Path("secrets/acc-2001.proxy.sec.tmp")));
    for (const std::string& name : kept)
        EXPECT_EQ(ReadFile(Path(name)), "user") << name;
    EXPECT_TRUE(Exists(Path("eml/folder.tmp-" + kLeftoverHex)));
    EXPECT_TRUE(Exists(Path("eml/" + liveTemporary[0])));
    ASSERT_TRUE(live.Commit(nullptr));
    EXPECT_EQ(ReadFile(Path("eml/live.eml")), "live");
    // Housekeeping, not news: the report stays empty.
    EXPECT_EQ(LeftoversReport(), "");
}

TEST_F(EMStoreLeftovers, UnnamedMessageFilesMoveToRecovered) {
    AddAccount("acc-1", "a@x.org");
    AddMessage("msg-3001", "acc-1");
    AddMessage("odd id/3002", "acc-1"); // its file is eml/oddid3002.eml
    ASSERT_TRUE(EMStore::Save());
    EMStore::Shutdown();
    WriteFile(Path("eml/msg-3001.eml"), "named");
    WriteFile(Path("eml/oddid3002.eml"), "named too");
    WriteFile(Path("eml/msg-3003.eml"), "orphan 3");
    WriteFile(Path("eml/msg-3004.eml"), "orphan 4");
    WriteFile(Path("eml/notes.txt"), "not a message file");
    ASSERT_EQ(mkdir(Path("recovered").c_str(), 0700), 0);
    WriteFile(Path("recovered/msg-3004.eml"), "recovered before");

    ASSERT_TRUE(EMStore::Init(root.c_str()));
    EXPECT_EQ(S().messages.count, 2);
    EXPECT_EQ(ReadFile(Path("eml/msg-3001.eml")), "named");
    EXPECT_EQ(ReadFile(Path("eml/oddid3002.eml")), "named too");
    EXPECT_EQ(ReadFile(Path("eml/notes.txt")), "not a message file");
    EXPECT_FALSE(Exists(Path("eml/msg-3003.eml")));
    EXPECT_FALSE(Exists(Path("eml/msg-3004.eml")));
    EXPECT_EQ(ReadFile(Path("recovered/msg-3003.eml")), "orphan 3");
    EXPECT_EQ(ReadFile(Path("recovered/msg-3004.eml")), "recovered before");
    EXPECT_EQ(ReadFile(Path("recovered/msg-3004-2.eml")), "orphan 4");
    EXPECT_EQ(LeftoversReport(),
              "eml: 2 message files named by no index line; moved to recovered/");
    ZString notices;
    EMStore::GetOpenNotices(notices);
    EXPECT_EQ(Str(notices), "2 messages not in the message list were kept aside, unchanged, in " +
                                root + "/recovered.");
    struct stat st;
    ASSERT_EQ(stat(Path("recovered").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nothing left to move: the next open says nothing.
    Restart();
    EXPECT_EQ(LeftoversReport(), "");
    EXPECT_EQ(FilesStartingWith(Path("recovered"), "msg-").size(), 3u);
}

// Without a whole index the store cannot tell which files it names: after
// a damaged index, every message file stays where a repaired one finds it.
TEST_F(EMStoreLeftovers, NoFileMovesWithoutAWholeIndex) {
    AddAccount("acc-1", "a@x.org");
    AddMessage("msg-3001", "acc-1");
    ASSERT_TRUE(EMStore::Save());
    EMStore::Shutdown();
    WriteFile(Path("eml/msg-3001.eml"), "named");
    WriteFile(Path("eml/msg-3002.eml"), "named by the damaged line");
    WriteFile(Path("mail_index.jsonl"), Index() + "{\"id\":\"msg-3002\",\"accountId\":\"acc-1\"");
    ASSERT_TRUE(EMStore::Init(root.c_str()));
    EXPECT_NE(LeftoversReport().find("moved aside"), std::string::npos) << LeftoversReport();
    EXPECT_EQ(ReadFile(Path("eml/msg-3002.eml")), "named by the damaged line");
    EXPECT_FALSE(Exists(Path("recovered")));
}

// A crash between the index write and the settings write leaves the id
// counter behind the index; when the message's file is gone too (a delete
// cut short), nothing else keeps a new message from taking its id.
TEST_F(EMStoreLeftovers, CounterBehindTheIndexIsRaised) {
    AddAccount("acc-1", "a@x.org");
    AddMessage("msg-2005", "acc-1");
    AddMessage("msg-12", "acc-1");
    AddMessage("msg-99999999999", "acc-1"); // not a number the counter can take
    ASSERT_TRUE(EMStore::Save());
    EMStore::Shutdown();
    std::string settings = Settings();
    size_t at = settings.find("\"nextSeq\":");
    ASSERT_NE(at, std::string::npos);
    settings.replace(at, settings.find_first_of(",}", at) - at, "\"nextSeq\":2000");
    WriteFile(Path("ostrel_settings.json"), settings);
    ASSERT_TRUE(EMStore::Init(root.c_str()));
    ZString id;
    EMStore::NewId(id, "msg");
    EXPECT_EQ(Str(id), "msg-2006");
}

} // namespace
