// The lists the page reads: contacts (filters, keyword, the interaction
// counts by whole address), events with their iCalendar text, signatures
// and templates. Python's json reads each with its member order.
#include "EMMailFixture.h"
#include "ZTestSupport.h"
#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;

// [[key, value], ...] of one object as python read it -> keys.
std::vector<std::string> OrganiserKeys(const nlohmann::json& pairs) {
    // The input is an array of pairs because nlohmann::json keeps the members of an object sorted
    // by name; an array keeps the order in which python met them, and that order is what the
    // callers compare.
    std::vector<std::string> keys;
    for (const auto& p : pairs)
        keys.push_back(p[0]);
    return keys;
}

// Looks from the front, so the first of two equal keys wins. A missing key gives a JSON null,
// which makes the comparison in the test fail instead of throwing.
nlohmann::json Value(const nlohmann::json& pairs, const std::string& key) {
    for (const auto& p : pairs)
        if (p[0] == key) return p[1];
    return nullptr;
}

class EMStoreOrganiserJson : public StoreTest {
protected:
    // Fills the row directly instead of through SaveContact, which refuses an id the store does
    // not know; the tests need fixed ids such as ct-2001 to name their rows.
    void AddContact(const char* id, const char* email, const char* group, bool vip, int32_t stored,
                    const char* company = "") {
        EMContact* c = EMStore::AppendContact();
        // ASSERT leaves this helper alone, not the test that called it, and needs a void function;
        // hence the helpers that fill rows return nothing.
        ASSERT_NE(c, nullptr);
        c->id = Z(id);
        c->name = Z(std::string("Name ") + id);
        c->email = Z(email);
        c->groupName = Z(group);
        c->company = Z(company);
        c->isVip = vip;
        // The stored count shows through when no mail names the contact; otherwise the count taken
        // from the messages replaces it.
        c->interactionCount = stored;
    }
    void AddMail(const char* id, const char* from, const char* to, const char* cc = "") {
        EMMessage& m = AddMessage(id, "acc-1");
        m.fromAddr = Z(from);
        m.toList = Z(to);
        m.ccList = Z(cc);
    }
    // id -> interactionCount of the listed contacts, in order.
    std::vector<std::pair<std::string, int>> Contacts(const char* group, const char* keyword) {
        // Goes through the JSON text and python, so a malformed list fails here before any number
        // is compared. A null group or keyword is passed on as it is.
        ZString out;
        EMStore::GetContactsJson(out, group, keyword);
        std::vector<std::pair<std::string, int>> listed;
        for (const auto& c : PythonReads(Str(out)))
            listed.emplace_back(Value(c, "id"), Value(c, "interactionCount"));
        return listed;
    }
};

TEST_F(EMStoreOrganiserJson, ContactsFilteredAndCountedByWholeAddress) {
    AddAccount("acc-1", "me@x.test");
    // Stored counts differ from the counted ones on purpose: ct-2001 stores 9 but lists 3, ct-2004
    // stores 0 but lists 3, and ct-2003, which no mail names, keeps its stored 4.
    AddContact("ct-2001", "bob@x.test", "研发团队", true, 9);
    AddContact("ct-2002", "carol@c.test", "Sales", false, 5, "Carol Corp");
    AddContact("ct-2003", "never@n.test", "sales", false, 4);
    AddContact("ct-2004", " BOB@X.TEST ", "研发团队", false, 0); // the same address as ct-2001
    AddMail("m1", "bob@x.test", "me@x.test");
    // Bob is found behind a display name and in another case, next to an entry whose quoted name
    // holds a comma. For carol it counts as the sender.
    AddMail("m2", "carol@c.test", "Bob <BOB@x.test>, \"Dave, D.\" <d@d.test>");
    AddMail("m3", "bob@x.test", "bob@x.test"); // once, however often it names him
    // Adds nothing to bob's count: the To entries are one longer and one shorter address, and a Cc
    // entry is not an interaction. Bob's 3 are m1, m2 and m3.
    AddMail("m4", "x@x.test", "bob@x.test.evil.net; ob@x.test", "bob@x.test");
    // Semicolons separate entries as commas do, and the empty entry after the last one names
    // nobody. With m2 this makes carol's 2.
    AddMail("m5", "x@x.test", "=?UTF-8?B?5byg5LiJ?= <carol@c.test>; ");

    using List = std::vector<std::pair<std::string, int>>;
    const List all = {{"ct-2001", 3}, {"ct-2002", 2}, {"ct-2003", 4}, {"ct-2004", 3}};
    EXPECT_EQ(Contacts(nullptr, nullptr), all);
    EXPECT_EQ(Contacts("", ""), all);
    EXPECT_EQ(Contacts("ALL", nullptr), all);
    // VIP goes by the contact's own flag, not by a group name or by address: ct-2004 shares the
    // address of ct-2001 but is not flagged, so it stays out.
    EXPECT_EQ(Contacts("VIP", nullptr), (List{{"ct-2001", 3}}));
    // Group names are compared with case, so "Sales" and "sales" are two groups; the keywords
    // below ignore case.
    EXPECT_EQ(Contacts("Sales", nullptr), (List{{"ct-2002", 2}}));
    EXPECT_EQ(Contacts("sales", nullptr), (List{{"ct-2003", 4}}));
    EXPECT_EQ(Contacts(nullptr, "CAROL"), (List{{"ct-2002", 2}}));
    // Only the company field of ct-2002 holds this text. The "name ct-2004" row further down does
    // the same for the name.
    EXPECT_EQ(Contacts(nullptr, "carol corp"), (List{{"ct-2002", 2}}));
    // Group and keyword must both hold; bob's contacts are in another group.
    EXPECT_EQ(Contacts("Sales", "bob"), List{});
    EXPECT_EQ(Contacts("研发团队", "name ct-2004"), (List{{"ct-2004", 3}}));

    ZString out;
    EMStore::GetContactsJson(out, "VIP", nullptr);
    nlohmann::json one = PythonReads(Str(out))[0];
    EXPECT_EQ(
        OrganiserKeys(one),
        (std::vector<std::string>{"id", "name", "email", "company", "department", "title", "phone",
                                  "groupName", "isVip", "isWhitelisted", "isBlacklisted",
                                  "avatarColor", "notes", "interactionCount"}));
    // Compares with a JSON boolean, so a 1 in the text would not pass.
    EXPECT_EQ(Value(one, "isVip"), true);
    EXPECT_EQ(Value(one, "groupName"), "研发团队");

    S().contacts.Clear(false);
    // out still holds the VIP list, so this also shows that the call replaces the text instead of
    // appending to it.
    EMStore::GetContactsJson(out, nullptr, nullptr);
    EXPECT_EQ(Str(out), "[]");
}

TEST_F(EMStoreOrganiserJson, EventsWithTheirInvitationText) {
    EMEvent e;
    // Quotes, a line break and a backslash have to be escaped in the JSON and once more, by other
    // rules, in the iCalendar text inside it.
    e.title = Z("Design \"review\"");
    e.location = Z("Room 1\nfloor 2");
    e.organizer = Z("boss@x.test");
    e.attendees = Z("a@x.test, b@x.test");
    e.startSec = 1767261600; // 2026-01-01 10:00 UTC
    // One hour after the start: 1767265200 - 1767261600 = 3600.
    e.endSec = 1767265200;
    e.description = Z("Bring the \\ numbers");
    ZString id;
    ASSERT_TRUE(EMStore::SaveEvent(e, &id));
    // e.id is still empty, as the save hands the new id back through its second argument, so the
    // next save makes a second event. The first was saved without a uid, this one brings its own.
    e.title = Z("Second");
    e.uid = Z("second@peer.test");
    ASSERT_TRUE(EMStore::SaveEvent(e, nullptr));

    ZString out;
    EMStore::GetEventsJson(out);
    nlohmann::json events = PythonReads(Str(out));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(OrganiserKeys(events[0]),
              (std::vector<std::string>{"id", "uid", "title", "location", "organizer", "attendees",
                                        "startSec", "endSec", "reminderMin", "status", "rsvp",
                                        "description", "color", "icsText"}));
    EXPECT_EQ(Value(events[0], "id"), Str(id));
    EXPECT_EQ(Value(events[0], "title"), "Design \"review\"");
    EXPECT_EQ(Value(events[0], "location"), "Room 1\nfloor 2");
    EXPECT_EQ(Value(events[0], "startSec"), 1767261600);
    // Never set above, so 15 is the default of a new event.
    EXPECT_EQ(Value(events[0], "reminderMin"), 15);
    EXPECT_EQ(Value(events[1], "uid"), "second@peer.test");

    for (const auto& ev : events) {
        // Starts at -1 so that a run which never reports an exit code cannot pass for success.
        int code = -1;
        std::string read = ztest::RunPython(
            "import sys, json, icalendar\n"
            "cal = icalendar.Calendar.from_ical(sys.stdin.read())\n"
            "ev = [c for c in cal.walk() if c.name == 'VEVENT'][0]\n"
            "print(json.dumps([str(cal['METHOD']), str(ev['UID']), str(ev['SUMMARY']),\n"
            "                  int(ev['DTSTART'].dt.timestamp())]))\n",
            Value(ev, "icsText").get<std::string>(), &code);
        // Must come before the parse: after a python error the output is no JSON and parse would
        // throw, hiding the message.
        ASSERT_EQ(code, 0) << read;
        nlohmann::json cal = nlohmann::json::parse(read);
        EXPECT_EQ(cal[0], "REQUEST");
        EXPECT_EQ(cal[1], Value(ev, "uid"));
        EXPECT_EQ(cal[2], Value(ev, "title"));
        // timestamp() takes a time without a zone as local time, so off UTC this agrees only if
        // the start is written with its zone.
        EXPECT_EQ(cal[3], Value(ev, "startSec"));
    }
}

TEST_F(EMStoreOrganiserJson, SignaturesAndTemplates) {
    ZString out;
    EMStore::GetSignaturesAndTemplatesJson(out);
    nlohmann::json empty = PythonReads(Str(out));
    EXPECT_EQ(OrganiserKeys(empty), (std::vector<std::string>{"signatures", "templates"}));
    // empty() is true for a JSON null as well, so it is the key list just above that proves the
    // member exists.
    EXPECT_TRUE(Value(empty, "signatures").empty());
    // A new store has no signature but already one template, the tpl-none checked at the end.
    ASSERT_EQ(Value(empty, "templates").size(), 1u);

    EMSignature s;
    s.name = Z("Work");
    s.htmlContent = Z("<p class=\"sig\">王五\t</p>");
    // One of the two default flags is set, so a mix-up of the two members would show below.
    s.isDefaultReply = true;
    ASSERT_TRUE(EMStore::SaveSignature(s, nullptr));
    EMStore::GetSignaturesAndTemplatesJson(out);
    nlohmann::json both = PythonReads(Str(out));
    nlohmann::json sig = Value(both, "signatures")[0];
    EXPECT_EQ(OrganiserKeys(sig),
              (std::vector<std::string>{"id", "name", "roleTitle", "company", "htmlContent",
                                        "isDefaultNew", "isDefaultReply"}));
    EXPECT_EQ(Value(sig, "htmlContent"), "<p class=\"sig\">王五\t</p>");
    EXPECT_EQ(Value(sig, "isDefaultNew"), false);
    EXPECT_EQ(Value(sig, "isDefaultReply"), true);
    nlohmann::json tpl = Value(both, "templates")[0];
    EXPECT_EQ(OrganiserKeys(tpl),
              (std::vector<std::string>{"id", "name", "category", "subjectTpl", "htmlBodyTpl",
                                        "accentColor", "headerBanner"}));
    EXPECT_EQ(Value(tpl, "id"), "tpl-none");
    // The body is the placeholder alone, and saving a signature has left this template as it was.
    EXPECT_EQ(Value(tpl, "htmlBodyTpl"), "{{BODY}}");
}

} // namespace
