// Queries and rules with arbitrary texts over a fixed table: folders,
// accounts, tags, contact addresses, keywords and "regex:" patterns, scopes,
// orders, flags and paging. The answer must be JSON with a consistent page;
// rules built from the same texts must run without harm.
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "ZJson.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Runs one query and then one rule per input against a table of 40 messages and one contact that
// is built once and reused. Three leading bytes give the flags, offset and limit, and the
// remaining bytes split at newlines into seven texts. All seven fill the query, whose JSON answer
// is checked for consistent counts, and four of them are used again to build the rule. The rule is
// applied to a copy of a row, so that the table stays the same for the next input.
[[noreturn]] void Fail() {
    __builtin_trap();
}

ZString Z(const char* s) {
    return ZString::FromCString(s);
}

// The columns cycle with different periods so that filters overlap in many ways. Row 12, for
// example, is msg-3012 in TRASH, account acc-2, thread t1, from the VIP contact's address.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    const char* const folders[] = {"INBOX", "SPAM", "TRASH", "ARCHIVE", "fld-1"};
    const char* const subjects[] = {"Hello",
                                    "Re: Hello",
                                    "",
                                    "  ",
                                    "Fwd: Plan",
                                    "回复：Plan",
                                    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
    const char* const addresses[] = {"a@x.test", "B@x.test", "vip@y.test", "", "Name <b@x.test>"};
    for (int i = 0; i < 40; i++) {
        EMMessage* m = EMStore::AppendMessage();
        ZString::Format(m->id, "msg-%d", 3000 + i);
        m->accountId = Z(i % 3 ? "acc-1" : "acc-2");
        m->folderId = Z(folders[i % 5]);
        m->threadId = Z(i % 4 ? "" : "t1");
        m->subject = Z(subjects[i % 7]);
        m->fromAddr = Z(addresses[i % 5]);
        m->toList = Z(addresses[(i + 1) % 5]);
        m->ccList = Z(addresses[(i + 2) % 5]);
        m->textBody = Z(i % 2 ? "body text Plan" : "");
        m->tags = Z(i % 3 ? "a|b" : "c");
        // 7919 shares no factor with 1000, so the 40 dates all differ and do not follow row order:
        // rows 0, 1 and 2 get offsets 0, 919 and 838. The sizes below repeat every six rows, which
        // gives sorting ties.
        m->dateSec = 1700000000 + (i * 7919) % 1000;
        m->sizeBytes = uint64_t(i % 6);
        m->priority = 1 + i % 5;
        m->isRead = i % 2;
        m->isStarred = i % 3 == 0;
        m->isPinned = i % 11 == 0;
        m->isTodo = i % 4 == 1;
        m->attachmentCount = i % 3 == 0 ? 1 : 0;
        m->attachments[0].fileName = Z("plan.pdf");
    }
    EMContact* c = EMStore::AppendContact();
    c->email = Z("vip@y.test");
    c->isVip = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three bytes are the minimum because data[0] to data[2] are read without further checks.
    if (size < 3 || size > 4096) return 0;
    Setup();
    std::string fields[7];
    size_t n = 0;
    for (size_t i = 3; i < size; i++) {
        // Once the seventh field is reached, further newlines are kept as part of its text. NUL
        // bytes are dropped, as the fields are later passed on as C strings.
        if (data[i] == '\n' && n + 1 < 7)
            n++;
        else if (data[i] != 0)
            fields[n] += char(data[i]);
    }
    EMMessageQuery q;
    q.accountId = Z(fields[0].c_str());
    q.folderId = Z(fields[1].c_str());
    q.tagId = Z(fields[2].c_str());
    q.contactEmail = Z(fields[3].c_str());
    q.searchKeyword = Z(fields[4].c_str());
    q.searchScope = Z(fields[5].c_str());
    q.sortBy = Z(fields[6].c_str());
    q.unreadOnly = data[0] & 1;
    q.starredOnly = data[0] & 2;
    q.hasAttachmentOnly = data[0] & 4;
    q.todoOnly = data[0] & 8;
    q.groupByThread = data[0] & 16;
    // The signed cast lets negative paging values through: 0xFF becomes -1, and the range is -128
    // to 127.
    q.offset = int8_t(data[1]);
    q.limit = int8_t(data[2]);
    ZString out;
    EMStore::QueryMessagesJson(out, q);
    ZJsonValue root;
    if (ZJsonValue::Parse(&root, out.CStr()) != ZJsonValue::kOk) Fail();
    double total = ZJsonValue::GetNumber(ZJsonValue::Find(&root, "totalMatched"));
    const ZJsonValue* items = ZJsonValue::Find(&root, "items");
    uint64_t count = ZJsonValue::ArraySize(items);
    if (double(count) > total || total > 40) Fail();
    // Only a positive limit bounds the page here; with zero or a negative one, the check against
    // total is the one that applies.
    if (q.limit > 0 && count > uint64_t(q.limit)) Fail();
    for (uint64_t i = 0; i < count; i++) {
        const ZJsonValue* threads = ZJsonValue::Find(ZJsonValue::At(items, i), "threadCount");
        if (ZJsonValue::GetNumber(threads) < 1 || ZJsonValue::GetNumber(threads) > 40) Fail();
    }
    ZJsonValue::Free(&root);

    // Drops the rule left by the previous input, so rules do not pile up across runs.
    EMStore::ClearRules(false);
    EMRule* rule = EMStore::AppendRule();
    rule->condField = Z(fields[5].c_str());
    // Bit 32 is the one flag the query does not use, so the operator varies independently of the
    // filters.
    rule->condOp = Z(data[0] & 32 ? "REGEX" : "CONTAINS");
    rule->condValue = Z(fields[4].c_str());
    rule->subjectRegex = Z(fields[6].c_str());
    rule->actionAddTag = Z(fields[2].c_str());
    EMMessage copy;
    // The offset byte is used again, unsigned this time, to pick a row from 0 to 39: 0xFF gives
    // 255 % 40 = 15.
    EMMessage::Assign(copy, EMStoreState().messages.items[data[1] % 40]);
    EMStore::ApplyRulesToMessage(copy);
    return 0;
}
