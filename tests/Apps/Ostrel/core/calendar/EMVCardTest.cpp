// Address-book export and import: the card layout, the reader's rules for
// foreign cards, and both directions against Debian's python3-vobject.
#include "EMVCard.h"
#include "EMContentLine.h"
#include "ZPeakAllocator.h"
#include "ZSlotOverride.h"

#include <string>

#include <gtest/gtest.h>

#include "ZTestSupport.h"

using namespace EMMime;

namespace {

// Fills just the name and the address. Every other field keeps its EMContact default, which the
// layout test relies on: the first contact must give a card with no ORG, TITLE, TEL, CATEGORIES or
// NOTE line.
EMContact Contact(const char* name, const char* email) {
    EMContact c;
    c.name = ZString::FromCString(name);
    c.email = ZString::FromCString(email);
    return c;
}

// Copies by Length() and not up to the first zero byte, so a stray NUL inside the export would
// fail the comparison instead of hiding what follows it. The count goes through unchecked, because
// Layout also passes 0 and -1.
std::string Export(const EMContact* contacts, int32_t count) {
    ZString out;
    ExportContactsVCard(out, contacts, count);
    return std::string(out.CStr(), size_t(out.Length()));
}

} // namespace

TEST(EMVCardWrite, Layout) {
    EMContact c[3] = {Contact("Li Lei", "lilei@example.org"), Contact("王芳", "wf@example.cn"),
                      Contact("", "dept@example.org")};
    c[1].company = ZString::FromCString("Acme");
    c[1].department = ZString::FromCString("Sales");
    c[1].title = ZString::FromCString("Lead");
    c[1].phone = ZString::FromCString("+86 10 1234");
    c[1].groupName = ZString::FromCString("同事");
    // The line break is dropped without a space, so "fair,\r\nhall" comes out as "fair,hall". The
    // comma and semicolon stay bare while the single backslash of C:\x is doubled; the expected
    // literal shows four because C++ escapes each of the two again.
    c[1].notes = ZString::FromCString("met at fair,\r\nhall 2; C:\\x");
    // A department without a company writes no ORG line at all, as the third expected card shows.
    c[2].department = ZString::FromCString("no company");
    // The order of the properties is part of the comparison. FN is written even when the name is
    // empty, whereas the optional fields leave no line behind when they are empty.
    EXPECT_EQ(Export(c, 3), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Li Lei\r\n"
                            "EMAIL;TYPE=INTERNET:lilei@example.org\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王芳\r\n"
                            "EMAIL;TYPE=INTERNET:wf@example.cn\r\nORG:Acme;Sales\r\n"
                            "TITLE:Lead\r\nTEL;TYPE=CELL:+86 10 1234\r\nCATEGORIES:同事\r\n"
                            "NOTE:met at fair,hall 2; C:\\\\x\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\n"
                            "EMAIL;TYPE=INTERNET:dept@example.org\r\nEND:VCARD\r\n");
    // A null array wins over a positive count, and a zero or negative count over a valid array:
    // each gives an empty text, not a partial card.
    EXPECT_EQ(Export(nullptr, 3), "");
    EXPECT_EQ(Export(c, 0), "");
    EXPECT_EQ(Export(c, -1), "");
}

TEST(EMVCardRead, CardRules) {
    // Five cards are begun and three come back. "No Mail" is dropped for want of an address, and
    // "Unended" is given up when the next BEGIN arrives before its END. The FN between two cards
    // belongs to none and must not rename Jane.
    const char* text = "begin:vcard\r\n"
                       "VERSION:3.0\r\n"
                       "N:Doe;Jane;;;\r\n"
                       "FN:Jane Doe\r\n"
                       "EMAIL;TYPE=INTERNET,PREF:jane@example.org\r\n"
                       "ORG:Acme\\, Inc.;R&D;Lab 3\r\n"
                       "TEL;TYPE=WORK:111\r\n"
                       "TEL;TYPE=CELL:  222  \r\n"
                       "fn:Jane Q. Doe\r\n"
                       "NOTE:two\\nlines\r\n"
                       "end:vcard\r\n"
                       "FN:outside any card\r\n"
                       "BEGIN:VCARD\r\nFN:No Mail\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nEMAIL:nameless@example.org\r\nCATEGORIES:Friends\r\n"
                       "END:VCARD\r\n"
                       "BEGIN:VCARD\r\nFN:Unended\r\nEMAIL:lost@example.org\r\n"
                       "BEGIN:VCARD\r\nEMAIL:kept@example.org\r\nORG:Solo\r\nEND:VCARD\r\n";
    // One slot for each BEGIN in the text, so the result of 3 comes from the card rules and not
    // from running out of room.
    EMContact got[5];
    // Set beforehand to prove that the reader resets a slot it fills; the check for false further
    // down would fail if old values survived.
    got[0].isVip = true;
    ASSERT_EQ(ParseContactsVCard(text, got, 5), 3);
    EXPECT_STREQ(got[0].name.CStr(), "Jane Q. Doe"); // names in any case, the later one kept
    EXPECT_STREQ(got[0].email.CStr(), "jane@example.org");
    // ORG is split at its first unescaped semicolon. "Acme\, Inc.;R&D;Lab 3" gives the company
    // "Acme, Inc." with its comma unescaped, and all the rest, later semicolon included, becomes
    // the department.
    EXPECT_STREQ(got[0].company.CStr(), "Acme, Inc.");
    EXPECT_STREQ(got[0].department.CStr(), "R&D;Lab 3");
    // The CELL number, here also the later one, replaces the WORK number and loses the spaces
    // around it.
    EXPECT_STREQ(got[0].phone.CStr(), "222");
    EXPECT_STREQ(got[0].notes.CStr(), "two\nlines");
    // This card has no CATEGORIES line, so it gets the default group for imported contacts; the
    // second card shows that a given category takes precedence.
    EXPECT_STREQ(got[0].groupName.CStr(), "导入联系人");
    EXPECT_STREQ(got[0].avatarColor.CStr(), "#2563EB");
    EXPECT_FALSE(got[0].isVip);
    EXPECT_STREQ(got[0].id.CStr(), "");
    // With no FN in the card, the address stands in for the name.
    EXPECT_STREQ(got[1].name.CStr(), "nameless@example.org");
    EXPECT_STREQ(got[1].groupName.CStr(), "Friends");
    // The address of the unended card must not carry over: a BEGIN inside an open card starts
    // afresh.
    EXPECT_STREQ(got[2].email.CStr(), "kept@example.org");
    EXPECT_STREQ(got[2].company.CStr(), "Solo");
    EXPECT_STREQ(got[2].department.CStr(), "");
}

TEST(EMVCardRead, CapacityAndBadArguments) {
    // These cards end their lines with a bare LF, so the test also covers input without CR.
    const char* three = "BEGIN:VCARD\nEMAIL:a@x\nEND:VCARD\nBEGIN:VCARD\nEMAIL:b@x\nEND:VCARD\n"
                        "BEGIN:VCARD\nEMAIL:c@x\nEND:VCARD\n";
    EMContact got[3];
    // Reading stops when the array is full: the first card is returned and the second slot stays
    // as constructed.
    EXPECT_EQ(ParseContactsVCard(three, got, 1), 1);
    EXPECT_STREQ(got[0].email.CStr(), "a@x");
    EXPECT_STREQ(got[1].email.CStr(), "");
    // Bad arguments and empty text both give 0, never a negative code, so a caller can use the
    // result directly as a count.
    EXPECT_EQ(ParseContactsVCard(nullptr, got, 3), 0);
    EXPECT_EQ(ParseContactsVCard(three, nullptr, 3), 0);
    EXPECT_EQ(ParseContactsVCard(three, got, 0), 0);
    EXPECT_EQ(ParseContactsVCard(three, got, -2), 0);
    EXPECT_EQ(ParseContactsVCard("", got, 3), 0);
}

// A 50 MB NOTE, folded or not, and long short fields: each card is read,
// its texts kept cut and marked, at little memory beyond the text itself.
TEST(EMVCardRead, LongValuesAreCutAndCostLittle) {
    // The UTF-8 bytes of an ellipsis. It is added after the cut, so a shortened value is three
    // bytes longer than its limit.
    const std::string mark = "\xE2\x80\xA6";
    std::string note(50 << 20, 'n');
    std::string folded = "NOTE:";
    // Each piece of 74 bytes costs three more for CR, LF and tab; the 64 spare bytes cover "NOTE:"
    // and rounding. Without the reservation the string would be copied repeatedly while it grows.
    folded.reserve(note.size() + note.size() / 74 * 3 + 64);
    // The first piece follows "NOTE:" directly and the later ones start with a tab. Unfolding has
    // to remove that tab with the line break, or tabs would turn up among the n's that are kept.
    for (size_t at = 0; at < note.size(); at += 74)
        folded += (at ? "\r\n\t" : "") + note.substr(at, 74);
    // In both cards EMAIL comes after the huge NOTE, so finding it proves that the reader skips
    // the rest of a cut value and goes on at the next property.
    std::string text = "BEGIN:VCARD\r\nFN:" + std::string(2000, 'f') + "\r\n" + folded +
                       "\r\nEMAIL:one@example.org\r\nEND:VCARD\r\n" +
                       "BEGIN:VCARD\r\nNOTE:" + note + "\r\nEMAIL:two@example.org\r\n" +
                       "ORG:Acme;" + std::string(3000, 'd') + "\r\nEND:VCARD\r\n";
    folded.clear();
    EMContact got[2];
    ZPeakAllocator counter;
    int32_t read = 0;
    {
        // Just the parse runs under the counting allocator. Building the input and making the
        // comparison strings stay outside the measured span.
        ZSlotOverride scope(&counter);
        read = ParseContactsVCard(text.c_str(), got, 2);
    }
    ASSERT_EQ(read, 2);
    std::string kept = std::string(kEMMaxLongValueBytes, 'n') + mark;
    EXPECT_EQ(std::string(got[0].notes.CStr()), kept);
    EXPECT_EQ(std::string(got[1].notes.CStr()), kept);
    EXPECT_EQ(std::string(got[0].name.CStr()), std::string(kEMMaxShortValueBytes, 'f') + mark);
    EXPECT_STREQ(got[0].email.CStr(), "one@example.org");
    EXPECT_STREQ(got[1].email.CStr(), "two@example.org");
    // The limit applies to the department by itself: the company before it stays whole and
    // unmarked, and the department still keeps its full allowance of d's.
    EXPECT_STREQ(got[1].company.CStr(), "Acme");
    EXPECT_EQ(std::string(got[1].department.CStr()),
              std::string(kEMMaxShortValueBytes, 'd') + mark);
    // The input is over 100 MB and the bound is 1 MiB, so gathering even one whole NOTE before
    // cutting it would fail here.
    EXPECT_LT(counter.peak, 1 << 20);
}

TEST(EMVCardRead, ReadsBackWhatWeWrite) {
    // The writer leaves commas and semicolons bare, so the reader must take FN as one value and
    // not split it as it does ORG.
    EMContact c = Contact("Zhang, San; Jr.", "zs@example.cn");
    // Written with a doubled backslash, which the reader has to turn back into one; reading it as
    // the start of some other escape would lose it.
    c.company = ZString::FromCString("Foo\\Bar");
    c.department = ZString::FromCString("Ops");
    c.title = ZString::FromCString("CTO");
    c.phone = ZString::FromCString("123");
    c.groupName = ZString::FromCString("VIP");
    c.notes = ZString::FromCString(std::string(300, 'n').c_str());
    ZString text;
    ExportContactsVCard(text, &c, 1);
    EMContact got;
    ASSERT_EQ(ParseContactsVCard(text.CStr(), &got, 1), 1);
    // Goes through the text fields by member pointer. A new field that the cards carry has to be
    // added to this list, or its round trip goes unchecked.
    for (auto field :
         {&EMContact::name, &EMContact::email, &EMContact::company, &EMContact::department,
          &EMContact::title, &EMContact::phone, &EMContact::groupName, &EMContact::notes})
        EXPECT_STREQ((got.*field).CStr(), (c.*field).CStr());
}

// Our export as python3-vobject reads it.
TEST(EMVCardReference, VobjectReadsOurExport) {
    // The second contact has just a name and an address, so that vobject must report the other
    // properties as absent (None) and not as empty strings.
    EMContact c[2] = {Contact("陈 晨", "chen@example.cn"), Contact("Ann", "ann@example.org")};
    // Commas are written unescaped, which vobject would split a company at.
    c[0].company = ZString::FromCString("Acme Ltd");
    c[0].department = ZString::FromCString("R&D");
    c[0].title = ZString::FromCString("Engineer");
    c[0].phone = ZString::FromCString("+86 21 5555");
    c[0].groupName = ZString::FromCString("同事");
    c[0].notes = ZString::FromCString(("path C:\\data; " + std::string(100, 'z')).c_str());
    std::string text = Export(c, 2);
    int rc = 0;
    // The note is printed with repr, so that a stray line break or escape shows up in the
    // comparison. It also doubles the backslash: the note holds C:\data, and the output reads
    // C:\\data.
    std::string out = ztest::RunPython(
        "import sys, vobject\n"
        "for card in vobject.readComponents(sys.stdin.buffer.read().decode('utf-8')):\n"
        "  f = lambda n: getattr(card, n).value if hasattr(card, n) else None\n"
        "  print(card.version.value, f('fn'), f('email'), f('org'), f('title'), f('tel'),\n"
        "        f('categories'), repr(f('note')), sep='|')\n",
        text, &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(out,
              "3.0|陈 晨|chen@example.cn|['Acme Ltd', 'R&D']|Engineer|+86 21 5555|['同事']|'path "
              "C:\\\\data; " +
                  std::string(100, 'z') +
                  "'\n"
                  "3.0|Ann|ann@example.org|None|None|None|None|None\n");
}

// Cards python3-vobject writes (escaped, folded at 75 octets) imported.
TEST(EMVCardReference, WeImportVobjectCards) {
    int rc = 0;
    // The N value differs from FN on purpose, so a reader that took the name from N would be
    // noticed. The 40 Chinese characters alone are 120 bytes of UTF-8, which forces the note to be
    // folded.
    std::string text = ztest::RunPython(
        "import sys, vobject\n"
        "out = ''\n"
        "for i, (fn, mail) in enumerate([('Wang, Wei', 'ww@example.cn'), ('Bob', "
        "'bob@example.org')]):\n"
        "  c = vobject.vCard()\n"
        "  c.add('n').value = vobject.vcard.Name(family='X', given=str(i))\n"
        "  c.add('fn').value = fn\n"
        "  e = c.add('email'); e.value = mail; e.type_param = 'INTERNET'\n"
        "  c.add('org').value = ['Big; Corp', 'Unit, East']\n"
        "  c.add('title').value = 'Manager'\n"
        "  t = c.add('tel'); t.value = '+1 555 0100'; t.type_param = 'CELL'\n"
        "  c.add('categories').value = ['Team']\n"
        "  c.add('note').value = 'Line 1\\nLine 2 C:\\\\dir ' + '长' * 40 + 'w' * 60\n"
        "  out += c.serialize()\n"
        "sys.stdout.write(out)\n",
        "", &rc);
    ASSERT_EQ(rc, 0) << text;
    // Makes sure the input really holds a folded line; without one, the note check below would
    // pass without any unfolding.
    ASSERT_NE(text.find("\r\n "), std::string::npos) << text;
    EMContact got[4];
    ASSERT_EQ(ParseContactsVCard(text.c_str(), got, 4), 2);
    EXPECT_STREQ(got[0].name.CStr(), "Wang, Wei");
    EXPECT_STREQ(got[0].email.CStr(), "ww@example.cn");
    // The semicolon inside the company is escaped and stays; the bare one after it separates the
    // department.
    EXPECT_STREQ(got[0].company.CStr(), "Big; Corp");
    EXPECT_STREQ(got[0].department.CStr(), "Unit, East");
    EXPECT_STREQ(got[0].title.CStr(), "Manager");
    EXPECT_STREQ(got[0].phone.CStr(), "+1 555 0100");
    EXPECT_STREQ(got[0].groupName.CStr(), "Team");
    // Built separately from the Python text. A fold removed badly would leave a space in one of
    // the long runs, and a wrongly read escape would alter the line break or the backslash.
    std::string note = "Line 1\nLine 2 C:\\dir ";
    for (int i = 0; i < 40; i++)
        note += "长";
    note += std::string(60, 'w');
    EXPECT_EQ(std::string(got[0].notes.CStr()), note);
    EXPECT_STREQ(got[1].name.CStr(), "Bob");
}
