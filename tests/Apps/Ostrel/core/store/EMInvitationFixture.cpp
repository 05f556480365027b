#include "EMInvitationFixture.h"

#include "EMStoreCompose.h"
#include "EMStoreImportExport.h"

namespace emstoretest {

std::string InvitationEml(const InvitationSpec& i) {
    std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Cal//EN\r\n";
    if (!i.method.empty()) ics += "METHOD:" + i.method + "\r\n";
    ics += "BEGIN:VEVENT\r\n";
    if (!i.uid.empty()) ics += "UID:" + i.uid + "\r\n";
    if (!i.sequence.empty()) ics += "SEQUENCE:" + i.sequence + "\r\n";
    if (!i.stamp.empty()) ics += "DTSTAMP:" + i.stamp + "\r\n";
    ics += "DTSTART:" + i.start + "\r\nDTEND:" + i.end + "\r\nSUMMARY:" + i.title +
           "\r\nLOCATION:Room " + i.start.substr(6, 2) + "\r\nORGANIZER:mailto:" + i.from +
           "\r\nATTENDEE;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:me@x.test\r\nSTATUS:" + i.status +
           "\r\n";
    if (!i.description.empty()) ics += "DESCRIPTION:" + i.description + "\r\n";
    ics += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    return "From: Carol <" + i.from + ">\r\nTo: Mia <me@x.test>\r\nSubject: " + i.subject +
           "\r\nDate: Fri, 1 Jan 2027 08:00:00 +0000\r\nMessage-ID: <" + i.stamp + "." + i.uid +
           ">\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the invitation.\r\n"
           "--b1\r\nContent-Type: text/calendar; charset=utf-8; method=" +
           (i.method.empty() ? "REQUEST" : i.method) + "\r\n\r\n" + ics + "--b1--\r\n";
}

void InvitationTest::SetUp() {
    StoreTest::SetUp();
    AddAccount("acc-1", "me@x.test");
    ASSERT_TRUE(EMStore::Save());
}

std::string InvitationTest::Import(const InvitationSpec& i) {
    std::string path = Path("in-" + std::to_string(++m_files) + ".eml");
    WriteFile(path, InvitationEml(i));
    EMMessage m;
    ZString error;
    EXPECT_TRUE(EMStore::ImportEmlToFolder(path.c_str(), "acc-1", "INBOX", &m, &error))
        << Str(error);
    return Str(m.id);
}

nlohmann::json InvitationTest::Card(const std::string& id) {
    ZString json;
    EMStore::GetMessageDetailJson(json, id.c_str(), false, true);
    return nlohmann::json::parse(Str(json))["message"]["calendarInvite"];
}

std::pair<bool, std::string> InvitationTest::Answer(const std::string& id, const char* rsvp) {
    ZString error;
    bool ok = EMStore::RespondToInvite(id.c_str(), rsvp, nullptr, &error);
    return {ok, Str(error)};
}

int32_t InvitationTest::EventIndex(const std::string& id) {
    for (int32_t i = 0; i < S().events.count; i++)
        if (Str(S().events.items[i].id) == id) return i;
    return -1;
}

} // namespace emstoretest
