// A message with a 16 MiB subject: importing and showing it take bounded
// work and give a bounded answer with the subject shown cut, while its file,
// its source view and its export stay the message as it came, also after a
// restart.
#include "EMStoreFixture.h"
#include "ZTestSupport.h"

#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;
using EMStoreLongHeader = StoreTest;

const std::string kLongMark = "\xE2\x80\xA6";

std::string LongHeaderMessage() {
    std::string subject;
    subject.reserve((16 << 20) + 8);
    while (subject.size() < (16u << 20))
        subject += "long ";
    return "From: Ann <ann@x.org>\r\nTo: bob@x.org\r\nMessage-ID: <long@x.org>\r\nSubject: " +
           subject + "\r\nX-After: dropped\r\n\r\nthe body\r\n";
}

TEST_F(EMStoreLongHeader, ShownCutWhileTheFileStaysWhole) {
    AddAccount("acc-1", "bob@x.org");
    std::string source = Path("attachments/long.eml");
    std::string eml = LongHeaderMessage();
    WriteFile(source, eml);

    double start = ztest::ThreadCpuMs();
    EMMessage stored;
    ZString error;
    ASSERT_TRUE(EMStore::ImportEmlToFolder(source.c_str(), "acc-1", "INBOX", &stored, &error))
        << Str(error);
    std::string id = Str(stored.id);
    ZString detail;
    EMStore::GetMessageDetailJson(detail, id.c_str(), true, true);
    double ms = ztest::ThreadCpuMs() - start;
    EXPECT_LT(ms, 4000.0);

    // The answer and the index hold the cut subject, not 16 MiB of it.
    EXPECT_LT(detail.Length(), 4 << 20);
    nlohmann::json answer = nlohmann::json::parse(Str(detail));
    std::string subject = answer["message"]["subject"];
    EXPECT_EQ(subject.rfind("long long ", 0), 0u);
    EXPECT_EQ(subject.compare(subject.size() - kLongMark.size(), kLongMark.size(), kLongMark), 0);
    EXPECT_LE(subject.size(), (128u << 10) + kLongMark.size());
    EXPECT_EQ(answer["message"]["textBody"], "the body");
    EXPECT_EQ(answer["message"]["messageId"], "<long@x.org>");
    EXPECT_LT(Index().size(), 1u << 20);

    // The file, the source view and an export are the message as it came.
    std::string own = Path("eml/" + id + ".eml");
    EXPECT_TRUE(ReadFile(own) == eml);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass == 0 ? "as imported" : "after a restart");
        ZString raw;
        EMStore::GetRawEml(raw, id.c_str());
        EXPECT_TRUE(Str(raw) == eml);
        std::string exported = Path("attachments/exported.eml");
        ASSERT_TRUE(EMStore::ExportMessageToEml(id.c_str(), exported.c_str(), &error))
            << Str(error);
        EXPECT_TRUE(ReadFile(exported) == eml);
        // Nothing rewrites the file from the cut record.
        EXPECT_FALSE(EMStore::WriteMessageEml(S().messages.items[0]));
        EXPECT_TRUE(ReadFile(own) == eml);
        Restart();
        EMStore::GetMessageDetailJson(detail, id.c_str(), false, true);
        EXPECT_LT(detail.Length(), 4 << 20);
    }
}

} // namespace
