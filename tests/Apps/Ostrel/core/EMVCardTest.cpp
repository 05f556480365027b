// vCard export and import: the exact layout, what python3 vobject reads
// from our export, cards that vobject writes, and the reader's own rules.
#include "EMVCard.h"

#include <string>

#include <gtest/gtest.h>

#include "ZTestSupport.h"

namespace {

// Checks the vCard exporter and reader separately and then against each other. Export tests fill
// EMContact records, starting from Contact, and compare the produced text or what Python's vobject
// makes of it. Read tests hand the parser a caller-owned array with its capacity and assert the
// returned count before looking at the fields. The Python cases also assert the exit code first,
// so a script that failed shows its output instead of a string mismatch.
EMContact Contact(const char* name, const char* email) {
    EMContact c;
    c.name = ZString::FromCString(name);
    c.email = ZString::FromCString(email);
    return c;
}

TEST(EMVCardWrite, Layout) {
    // One card with no optional fields, one with the whole set, and one with an empty name and
    // email.
    EMContact cards[3] = {Contact("Ann", "ann@ex.com"), Contact("Bo", "bo@ex.com"),
                          Contact("", "")};
    cards[1].company = ZString::FromCString("Acme");
    cards[1].department = ZString::FromCString("R&D");
    cards[1].title = ZString::FromCString("Lead");
    cards[1].phone = ZString::FromCString("+86 10 1234");
    cards[1].groupName = ZString::FromCString("同事");
    // The break is dropped and the tab becomes a space, giving "linebreak and tab". A raw CRLF
    // would end the NOTE line and make the rest look like a property.
    cards[1].notes = ZString::FromCString("line\r\nbreak\tand tab");
    // A department without a company produces no ORG line, so this word is absent from the
    // expected third card.
    cards[2].department = ZString::FromCString("orphan");
    ZString out;
    EMMime::ExportContactsVCard(out, cards, 3);
    // FN and EMAIL are written even when empty; the other properties appear only with a value, in
    // this fixed order.
    EXPECT_STREQ(
        out.CStr(),
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEMAIL;TYPE=INTERNET:ann@ex.com\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bo\r\nEMAIL;TYPE=INTERNET:bo@ex.com\r\n"
        "ORG:Acme;R&D\r\nTITLE:Lead\r\nTEL;TYPE=CELL:+86 10 1234\r\nCATEGORIES:同事\r\n"
        "NOTE:linebreak and tab\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nEMAIL;TYPE=INTERNET:\r\nEND:VCARD\r\n");
    // The string still holds three cards here, so an empty result shows that export replaces the
    // old content instead of appending.
    EMMime::ExportContactsVCard(out, cards, 0);
    EXPECT_TRUE(out.IsEmpty());
    EMMime::ExportContactsVCard(out, nullptr, 2);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(EMVCardWrite, PythonVobjectReadsIt) {
    EMContact cards[2] = {Contact("Li Lei 李雷", "lilei@ex.com"), Contact("Ann", "ann@ex.com")};
    cards[0].company = ZString::FromCString("Acme");
    cards[0].department = ZString::FromCString("Sales");
    cards[0].title = ZString::FromCString("Manager");
    cards[0].phone = ZString::FromCString("+86 138 0000 0000");
    cards[0].groupName = ZString::FromCString("客户");
    cards[0].notes = ZString::FromCString("Met at the fair");
    ZString out;
    EMMime::ExportContactsVCard(out, cards, 2);
    int exitCode = -1;
    // A title stands for the whole optional set: a card with TITLE but no TEL would raise in the
    // script and fail the exit code check. The bare second card prints an empty org, hence its
    // trailing '|'.
    std::string got = ztest::RunPython(
        "import sys, vobject\n"
        "for card in vobject.readComponents(sys.stdin.read()):\n"
        "    c = card.contents\n"
        "    org = '/'.join(card.org.value) if 'org' in c else ''\n"
        "    extra = [card.title.value, card.tel.value, ','.join(card.categories.value),\n"
        "             card.note.value] if 'title' in c else []\n"
        "    print('|'.join([card.version.value, card.fn.value, card.email.value,\n"
        "                    card.email.params['TYPE'][0], org] + extra))\n",
        out.CStr(), &exitCode);
    ASSERT_EQ(exitCode, 0) << got;
    EXPECT_EQ(
        got,
        "3.0|Li Lei 李雷|lilei@ex.com|INTERNET|Acme/Sales|Manager|+86 138 0000 0000|客户|Met at "
        "the fair\n"
        "3.0|Ann|ann@ex.com|INTERNET|\n");
}

TEST(EMVCardRead, CardsWrittenByVobject) {
    int exitCode = -1;
    std::string text =
        ztest::RunPython("import vobject\n"
                         "for fn, mail, org in [('Zhang San 张三', 'zs@ex.com', ['Acme', 'Ops']),\n"
                         "                      ('Bob', 'bob@ex.com', None)]:\n"
                         "    v = vobject.vCard()\n"
                         "    v.add('n').value = vobject.vcard.Name(family=fn)\n"
                         "    v.add('fn').value = fn\n"
                         "    e = v.add('email'); e.value = mail; e.type_param = 'INTERNET'\n"
                         "    if org: v.add('org').value = org; v.add('title').value = 'Engineer'\n"
                         "    v.add('tel').value = '+1 555 0100'\n"
                         "    print(v.serialize(), end='')\n",
                         "", &exitCode);
    ASSERT_EQ(exitCode, 0) << text;
    // Two spare slots, so the count of 2 comes from the text and not from the capacity.
    EMContact contacts[4];
    ASSERT_EQ(EMMime::ParseContactsVCard(text.c_str(), contacts, 4), 2) << text;
    EXPECT_STREQ(contacts[0].name.CStr(), "Zhang San 张三");
    EXPECT_STREQ(contacts[0].email.CStr(), "zs@ex.com");
    EXPECT_STREQ(contacts[0].company.CStr(), "Acme");
    EXPECT_STREQ(contacts[0].department.CStr(), "Ops");
    EXPECT_STREQ(contacts[0].title.CStr(), "Engineer");
    EXPECT_STREQ(contacts[0].phone.CStr(), "+1 555 0100");
    // These cards carry no CATEGORIES, so the group falls back to a default name.
    EXPECT_STREQ(contacts[0].groupName.CStr(), "导入联系人");
    EXPECT_STREQ(contacts[0].avatarColor.CStr(), "#2563EB");
    EXPECT_STREQ(contacts[1].name.CStr(), "Bob");
    EXPECT_TRUE(contacts[1].company.IsEmpty());
}

TEST(EMVCardRead, Rules) {
    // BEGIN and END match in either case, but the lower-case "fn" is ignored.
    const char* text =
        "junk:outside\r\n"
        "begin:vcard\nfn:lower ignored\nEMAIL:a@ex.com\nTEL:1\nTEL;TYPE=WORK: 2 \n"
        "ORG:Acme;R&D;Lab\nCATEGORIES:Friends\nend:vcard\n"
        "BEGIN:VCARD\r\nFN:No mail\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nFN:Never ended\r\nEMAIL:lost@ex.com\r\n"
        "BEGIN:VCARD\r\n\r\n\r\nFN:Carol\r\nEMAIL;TYPE=INTERNET:c@ex.com\r\nNOTE:x\r\n"
        "ORG:;Dept\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nEMAIL:d@ex.com\r\nEND:VCARD\r\n";
    EMContact contacts[5];
    // Five cards begin and three count: the one without an email is dropped, and the unended one
    // is discarded when the next BEGIN arrives.
    ASSERT_EQ(EMMime::ParseContactsVCard(text, contacts, 5), 3);
    // With no usable FN the email becomes the name.
    EXPECT_STREQ(contacts[0].name.CStr(), "a@ex.com");
    // The later TEL wins, with its spaces trimmed.
    EXPECT_STREQ(contacts[0].phone.CStr(), "2");
    EXPECT_STREQ(contacts[0].company.CStr(), "Acme");
    // ORG splits at its first ';' and the remainder stays whole.
    EXPECT_STREQ(contacts[0].department.CStr(), "R&D;Lab");
    EXPECT_STREQ(contacts[0].groupName.CStr(), "Friends");
    EXPECT_STREQ(contacts[1].name.CStr(), "Carol");
    EXPECT_STREQ(contacts[1].notes.CStr(), "x");
    // Nothing precedes the ';' here, so the value is not split and lands in company as it stands.
    EXPECT_STREQ(contacts[1].company.CStr(), ";Dept");
    EXPECT_STREQ(contacts[2].email.CStr(), "d@ex.com");

    // A full array ends the read without an error.
    EXPECT_EQ(EMMime::ParseContactsVCard(text, contacts, 1), 1);
    EXPECT_EQ(EMMime::ParseContactsVCard(nullptr, contacts, 5), 0);
    EXPECT_EQ(EMMime::ParseContactsVCard(text, contacts, 0), 0);
    EXPECT_EQ(EMMime::ParseContactsVCard(text, nullptr, 5), 0);
}

// Our export reads back into the same records.
TEST(EMVCardRead, RoundTrip) {
    // The values hold no breaks or tabs, which export would alter.
    EMContact in = Contact("Dee", "dee@ex.com");
    in.company = ZString::FromCString("Acme");
    in.department = ZString::FromCString("HR");
    in.title = ZString::FromCString("Head");
    in.phone = ZString::FromCString("123");
    in.groupName = ZString::FromCString("Team");
    in.notes = ZString::FromCString("note");
    ZString text;
    EMMime::ExportContactsVCard(text, &in, 1);
    EMContact out;
    ASSERT_EQ(EMMime::ParseContactsVCard(text.CStr(), &out, 1), 1);
    // avatarColor is left out because the export has no line for it.
    for (auto field :
         {&EMContact::name, &EMContact::email, &EMContact::company, &EMContact::department,
          &EMContact::title, &EMContact::phone, &EMContact::groupName, &EMContact::notes})
        EXPECT_STREQ((out.*field).CStr(), (in.*field).CStr());
}

} // namespace
