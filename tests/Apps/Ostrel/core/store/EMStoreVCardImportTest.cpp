// vCard import: cards written by python3-vobject (folded lines, several
// EMAIL, non-ASCII names, escaped commas and semicolons) arrive with the
// fields vobject reads back; known addresses are skipped; the limits (256
// per import, 10000 in all) are counted, never dropped unseen.
#include "EMRecordArray.h"
#include "EMStoreFixture.h"
#include "EMVCard.h"
#include "ZTestSupport.h"

#include <new>
#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;

// Writes the cards with vobject and reads them back with it: the text and,
// per card with an address, the fields the address book should get.
const char kVObjectCards[] = R"PY(
import json, vobject
def card(fn, emails, org=None, title=None, tel=None, cat=None, note=None):
    v = vobject.vCard()
    v.add('fn').value = fn
    v.add('n').value = vobject.vcard.Name(family=fn)
    for e in emails:
        x = v.add('email'); x.value = e; x.type_param = 'INTERNET'
    if org: v.add('org').value = org
    if title: v.add('title').value = title
    if tel: v.add('tel').value = tel
    if cat: v.add('categories').value = cat
    if note: v.add('note').value = note
    return v.serialize()
text = ''.join([
    card('张三丰 Zhang Sanfeng', ['zhang@x.test', 'zs@home.test'], ['Acme, Inc.', 'R&D; Labs'],
         '首席工程师', '+86 10 1234 5678', ['Friends'],
         '一段很长的备注，用来测试折行。' * 5 + ' with, commas; and semicolons \\ backslash'),
    card("O'Brien, Pat", ['pat@x.test'], ['Solo']),
    card('No Address', []),
    card('Known Already', ['KNOWN@X.TEST']),
])
expected = []
for v in vobject.readComponents(text):
    if 'email' not in v.contents: continue
    org = v.org.value if 'org' in v.contents else ['']
    expected.append({
        'name': v.fn.value,
        'email': v.contents['email'][-1].value,  # a later line replaces an earlier one
        'company': org[0], 'department': ';'.join(org[1:]),
        'title': v.title.value if 'title' in v.contents else '',
        'phone': v.tel.value if 'tel' in v.contents else '',
        'groupName': ','.join(v.categories.value) if 'categories' in v.contents else '导入联系人',
        'notes': v.note.value if 'note' in v.contents else '',
    })
print(json.dumps({'text': text, 'expected': expected}))
)PY";

std::string Cards(int first, int count, const char* domain = "bulk.test") {
    std::string text;
    for (int i = first; i < first + count; i++)
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + std::to_string(i) + "\r\nEMAIL:p" +
                std::to_string(i) + "@" + domain + "\r\nEND:VCARD\r\n";
    return text;
}

class EMStoreVCardImport : public StoreTest {
protected:
    int32_t Import(const std::string& text, int32_t* skipped, int32_t* refused,
                   int32_t* bookFull = nullptr) {
        return EMStore::ImportContactsVCard(text.c_str(), skipped, refused, bookFull);
    }
};

TEST_F(EMStoreVCardImport, CardsWrittenByVObject) {
    EMContact* known = EMStore::AppendContact();
    known->id = Z("ct-1000");
    known->email = Z("known@x.test");
    ASSERT_TRUE(EMStore::Save());

    int code = -1;
    std::string out = ztest::RunPython(kVObjectCards, "", &code);
    ASSERT_EQ(code, 0) << out;
    nlohmann::json made = nlohmann::json::parse(out);
    std::string text = made["text"];
    ASSERT_NE(text.find("\r\n "), std::string::npos) << "vobject folded no line";

    int32_t skipped = -1, refused = -1;
    EXPECT_EQ(Import(text, &skipped, &refused), 2);
    EXPECT_EQ(skipped, 2); // the known address, and the card without one
    EXPECT_EQ(refused, 0);
    ASSERT_EQ(S().contacts.count, 3);
    const nlohmann::json& expected = made["expected"];
    ASSERT_EQ(expected.size(), 3u);
    for (int i = 0; i < 2; i++) {
        const EMContact& c = S().contacts.items[1 + i];
        const nlohmann::json& e = expected[i];
        SCOPED_TRACE(e["name"].get<std::string>());
        EXPECT_EQ(Str(c.id), "ct-" + std::to_string(2001 + i));
        EXPECT_EQ(Str(c.name), e["name"]);
        EXPECT_EQ(Str(c.email), e["email"]);
        EXPECT_EQ(Str(c.company), e["company"]);
        EXPECT_EQ(Str(c.department), e["department"]);
        EXPECT_EQ(Str(c.title), e["title"]);
        EXPECT_EQ(Str(c.phone), e["phone"]);
        EXPECT_EQ(Str(c.groupName), e["groupName"]);
        EXPECT_EQ(Str(c.notes), e["notes"]);
        EXPECT_EQ(Str(c.avatarColor), "#2563EB");
    }

    Restart();
    ASSERT_EQ(S().contacts.count, 3);
    std::string settings = Settings();
    EXPECT_EQ(Import(text, &skipped, &refused), 0);
    EXPECT_EQ(skipped, 4);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(Settings(), settings);

    EXPECT_EQ(EMStore::ImportContactsVCard("", &skipped, &refused), 0);
    EXPECT_EQ(EMStore::ImportContactsVCard(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Import("BEGIN:VCARD\r\nFN:x\r\nEND:VCARD\r\n", &skipped, &refused), 0);
    EXPECT_EQ(skipped, 1);
}

// Cards kept out by the per-import limit are told from those the full
// address book keeps out: only the first wait for the next import.
TEST_F(EMStoreVCardImport, LimitsAreCountedNotDropped) {
    int32_t skipped = -1, refused = -1, bookFull = -1;
    std::string text = Cards(0, 300);
    EXPECT_EQ(Import(text, &skipped, &refused, &bookFull), 256);
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(refused, 44);
    EXPECT_EQ(bookFull, 0);
    EXPECT_EQ(Str(S().contacts.items[255].email), "p255@bulk.test");
    // The same file again brings in the rest.
    EXPECT_EQ(Import(text, &skipped, &refused, &bookFull), 44);
    EXPECT_EQ(skipped, 256);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(bookFull, 0);

    while (S().contacts.count < 9990) {
        EMContact* c = EMStore::AppendContact();
        c->id = Z("ct-f" + std::to_string(S().contacts.count));
        c->email = Z("f" + std::to_string(S().contacts.count) + "@full.test");
    }
    EXPECT_EQ(Import(Cards(0, 20, "new.test"), &skipped, &refused, &bookFull), 10);
    EXPECT_EQ(refused, 10);
    EXPECT_EQ(bookFull, 10);
    EXPECT_EQ(S().contacts.count, 10000);
    EXPECT_EQ(Import(Cards(20, 5, "new.test"), &skipped, &refused, &bookFull), 0);
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(bookFull, 5);

    // Room for 200: the book fills within the per-import limit, and the
    // cards past that limit find it full too, so none waits for the next.
    for (int i = 0; i < 200; i++)
        EMStore::RemoveContactAt(S().contacts.count - 1);
    EXPECT_EQ(Import(Cards(0, 300, "many.test"), &skipped, &refused, &bookFull), 200);
    EXPECT_EQ(refused, 100);
    EXPECT_EQ(bookFull, 100);
    EXPECT_EQ(S().contacts.count, 10000);
}

// The cards said to wait for the next imports of the file are those these
// imports take: the room the book has left bounds them, and the rest are
// told as those it has no room for. Cards past a limit that repeat one
// address (in any case) wait as one, the others skipped as the next import
// skips them.
TEST_F(EMStoreVCardImport, WhatWaitsIsWhatTheNextImportTakes) {
    struct Case {
        const char* what;
        int stored, cards, repeats;
    } cases[] = {
        {"an empty book", 0, 300, 0},
        {"room for 257", 9743, 1000, 0},
        {"room for 500", 9500, 1000, 0},
        {"room for 1000, a phone's 3,000", 9000, 3000, 0},
        {"256 cards, then 44 of one address", 0, 256, 44},
        {"300 cards, then 10 of one address", 0, 300, 10},
        {"room for 100, then 10 of one address", 9900, 300, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EMStore::ClearContacts(false);
        for (int i = 0; i < c.stored; i++) {
            EMContact* stored = EMStore::AppendContact();
            ASSERT_NE(stored, nullptr);
            stored->id = Z("ct-f" + std::to_string(i));
            stored->email = Z("f" + std::to_string(i) + "@full.test");
        }
        std::string text = Cards(0, c.cards, "wait.test");
        for (int i = 0; i < c.repeats; i++)
            text += "BEGIN:VCARD\r\nFN:Same " + std::to_string(i) +
                    "\r\nEMAIL:" + (i % 2 ? "SAME" : "same") + "@wait.test\r\nEND:VCARD\r\n";
        int32_t skipped = -1, refused = -1, bookFull = -1;
        int32_t first = Import(text, &skipped, &refused, &bookFull);
        EXPECT_EQ(skipped, c.repeats > 0 ? c.repeats - 1 : 0);
        EXPECT_EQ(first + refused + skipped, c.cards + c.repeats);
        int32_t waiting = refused - bookFull;
        // Every waiting card comes in on the imports that follow.
        int32_t came = 0, more = 0;
        do {
            more = Import(text, &skipped, &refused, &bookFull);
            came += more;
        } while (more > 0);
        EXPECT_EQ(came, waiting);
    }
}

// The import reads the text a batch of cards at a time; it must see the
// cards the reader sees in the whole text, however the lines are written.
TEST_F(EMStoreVCardImport, BatchesSeeWhatTheReaderSees) {
    std::string text = "junk before\r\n";
    for (int i = 0; i < 700; i++) {
        std::string n = std::to_string(i);
        switch (i % 8) {
        case 0:
            text += "begin:vcard\nEMAIL:a" + n + "@x.test\nend:vcard\n";
            break;
        case 1:
            text += "BEGI\r\n N:VCARD\r\nEMAIL:a" + n + "@x.test\r\nEND:VCARD\r\n";
            break;
        case 2:
            text += "BEGIN:VCARD\rEMAIL:a" + n + "@x.test\rEND:VCARD\r\r\r";
            break;
        case 3:
            text +=
                "BEGIN:VCARD\r\nNOTE:x\r\n BEGIN:VCARD\r\nEMAIL:a" + n + "@x.test\r\nEND:VCARD\r\n";
            break;
        case 4:
            text += "BEGIN:VCARD\r\nEMAIL:a" + n + "@x.test\r\n";
            break; // left open
        case 5:
            text += "  BEGIN:VCARD\r\nEMAIL:a" + n + "@x.test\r\nEND:VCARD\r\n";
            break;
        case 6: // a soft break joins the next line into the value, whatever it says
            text += "BEGIN:VCARD\r\nNOTE;ENCODING=QUOTED-PRINTABLE:x=\r\nBEGIN:VCARD\r\nEMAIL:a" +
                    n + "@x.test\r\nEND:VCARD\r\n";
            break;
        default:
            text += "BEGIN:VCARDX\r\nEMAIL:a" + n + "@x.test\r\nEND:VCARD\r\n";
            break;
        }
    }
    const int32_t capacity = 2000;
    auto* all = static_cast<EMContact*>(operator new(sizeof(EMContact) * capacity));
    for (int32_t i = 0; i < capacity; i++)
        new (&all[i]) EMContact();
    int32_t dropped = -1;
    int32_t whole = EMMime::ParseContactsVCard(text.c_str(), all, capacity, nullptr, &dropped);
    EMDestroyRecords(all, capacity);
    operator delete(all);

    int32_t skipped = -1, refused = -1;
    int32_t imported = Import(text, &skipped, &refused);
    EXPECT_GT(whole, 256);
    EXPECT_EQ(imported, 256);
    EXPECT_EQ(imported + refused + skipped, whole + dropped);
}

// Address books on Windows start their files with a UTF-8 byte-order mark,
// and such files are joined as they are: every card is imported or counted
// as skipped, none lost.
TEST_F(EMStoreVCardImport, ByteOrderMarksAndCardsWithoutAnAddress) {
    const std::string bom = "\xEF\xBB\xBF";
    int32_t skipped = -1, refused = -1;
    EXPECT_EQ(Import(bom + Cards(0, 2), &skipped, &refused), 2);
    EXPECT_EQ(skipped, 0);
    ASSERT_EQ(S().contacts.count, 2);
    EXPECT_EQ(Str(S().contacts.items[0].email), "p0@bulk.test");
    EXPECT_EQ(Str(S().contacts.items[0].name), "Person 0");

    std::string joined = bom + Cards(2, 1) + bom + Cards(3, 1) + bom + "\r\n" + Cards(4, 1);
    EXPECT_EQ(Import(joined, &skipped, &refused), 3);
    EXPECT_EQ(skipped, 0);

    std::string odd = bom + "BEGIN:VCARD\r\nFN:No Address\r\nEND:VCARD\r\n" + Cards(5, 1) +
                      "BEGIN:VCARD\r\nEMAIL:open@bulk.test\r\n" + Cards(6, 1) +
                      "BEGIN:VCARD\r\nEMAIL:last@bulk.test\r\n";
    EXPECT_EQ(Import(odd, &skipped, &refused), 2);
    EXPECT_EQ(skipped, 3);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(S().contacts.count, 7);
}

} // namespace
