/*
 * Writes invitation mails to files, imports them into a real store and reads back what the store
 * made of them. InvitationEml turns a spec into a message, Import stores it and returns its id,
 * and Card and Answer take that id. SetUp has to add the account first, because imports go to its
 * inbox. EarlierBuildSettings strips newer event fields from saved settings, which
 * ReopenAsEarlierBuild uses to open the store again on older data.
 */
#include "EMInvitationFixture.h"

#include "EMStoreCompose.h"
#include "EMStoreImportExport.h"

namespace emstoretest {

std::string InvitationEml(const InvitationSpec& i) {
    std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Cal//EN\r\n";
    if (!i.method.empty()) ics += "METHOD:" + i.method + "\r\n";
    ics += i.zone + "BEGIN:VEVENT\r\n";
    if (!i.uid.empty()) ics += "UID:" + i.uid + "\r\n";
    if (!i.sequence.empty()) ics += "SEQUENCE:" + i.sequence + "\r\n";
    if (!i.stamp.empty()) ics += "DTSTAMP:" + i.stamp + "\r\n";
    std::string zone = i.tzid.empty() ? "" : ";TZID=" + i.tzid;
    // Without a given location the room follows the start's day: "20270110T090000Z" gives "Room
    // 10", so moving the day also changes the place. The start therefore needs at least 6
    // characters, or substr throws.
    ics += "DTSTART" + zone + ":" + i.start + "\r\nDTEND" + zone + ":" + i.end +
           "\r\nSUMMARY:" + i.title +
           "\r\nLOCATION:" + (i.location.empty() ? "Room " + i.start.substr(6, 2) : i.location) +
           "\r\nORGANIZER:mailto:" + i.from +
           "\r\nATTENDEE;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:me@x.test\r\nSTATUS:" + i.status +
           "\r\n";
    if (!i.description.empty()) ics += "DESCRIPTION:" + i.description + "\r\n";
    if (!i.alarm.empty())
        ics += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:" + i.alarm +
               "\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";
    ics += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    // The Message-ID joins stamp and UID, so an update to the same event needs a new stamp to be a
    // different message. When the calendar has no METHOD line, the part's header still says
    // REQUEST.
    return "From: Carol <" + i.from + ">\r\nTo: Mia <me@x.test>\r\nSubject: " + i.subject +
           "\r\nDate: Fri, 1 Jan 2027 08:00:00 +0000\r\nMessage-ID: <" + i.stamp + "." + i.uid +
           ">\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the invitation.\r\n"
           "--b1\r\nContent-Type: text/calendar; charset=utf-8; method=" +
           (i.method.empty() ? "REQUEST" : i.method) + "\r\n\r\n" + ics + "--b1--\r\n";
}

std::string EarlierBuildSettings(const std::string& text, bool withVersion) {
    static const char* const kLater[] = {"origin", "sourceMessageId", "uidGiven", "takeNext"};
    nlohmann::ordered_json settings = nlohmann::ordered_json::parse(text);
    nlohmann::ordered_json kept = nlohmann::ordered_json::object();
    for (auto& [key, value] : settings.items()) {
        // Takes what follows the last dot, so "ev.3.origin" gives "origin". A key without a dot is
        // used whole, since npos + 1 is 0.
        std::string field = key.substr(key.rfind('.') + 1);
        bool later = field.rfind("sent", 0) == 0 ||
                     (!withVersion && (field == "sequence" || field == "stampSec"));
        for (const char* name : kLater)
            later |= field == name;
        // Only keys that start with "ev." can be dropped; the same field name under another prefix
        // is kept. The ordered JSON keeps the remaining keys in their order.
        if (key.rfind("ev.", 0) != 0 || !later) kept[key] = value;
    }
    return kept.dump();
}

void InvitationTest::SetUp() {
    StoreTest::SetUp();
    AddAccount("acc-1", "me@x.test");
    ASSERT_TRUE(EMStore::Save());
}

std::string InvitationTest::Import(const InvitationSpec& i) {
    // The counter gives each import its own file, so one test can import several invitations.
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
    // A message without an invitation gives a null card, not an exception, because indexing a
    // missing key here yields null.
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

void InvitationTest::ReopenAsEarlierBuild(
    const std::function<void(nlohmann::ordered_json&)>& edit) {
    // The store is shut down before its settings and index are read, and the changed settings are
    // then what OpenWith starts from.
    EMStore::Shutdown();
    nlohmann::ordered_json settings =
        nlohmann::ordered_json::parse(EarlierBuildSettings(Settings()));
    // Runs after the newer fields are removed, so a test can put single ones back or change what
    // is left.
    if (edit) edit(settings);
    OpenWith(settings.dump(), Index());
}

} // namespace emstoretest
