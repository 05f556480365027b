// The encoder's octets, its table upkeep and its size updates.
#include "HpackTestUtil.h"

#include <gtest/gtest.h>

namespace {

using namespace hpacktest;

// Takes ints so that octets and character literals can be mixed in one list; each is cut to its
// low 8 bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v)
        out.push_back(uint8_t(b));
    return out;
}

TEST(ZHpackEncode, WritesIndexedAndLiteralFields) {
    ZHpackTable t;
    EXPECT_EQ(Encode(&t, {{":method", "GET"}}), Bytes({0x82}));
    // 0x7A is 0x40 | 58: insert into the table, with the name taken from static entry 58. The
    // value follows as a raw string of length 1.
    EXPECT_EQ(Encode(&t, {{"user-agent", "z"}}), Bytes({0x7A, 0x01, 'z'}));
    EXPECT_EQ(t.count, 1u);
    // The entry just inserted is index 62, so the whole field shrinks to 0x80 | 62.
    EXPECT_EQ(Encode(&t, {{"user-agent", "z"}}), Bytes({0xBE}));
    // Never indexed by the session's rule: name index 23 needs a continuation.
    EXPECT_EQ(Encode(&t, {{"authorization", "x"}}), Bytes({0x0F, 0x08, 0x01, 'x'}));
    EXPECT_EQ(t.count, 1u);
    EXPECT_EQ(t.size, 10u + 1 + 32);
    // A name in the static table and, newer, in the dynamic table: dynamic index.
    EXPECT_EQ(Encode(&t, {{"user-agent", "y"}}), Bytes({0x7E, 0x01, 'y'}));
    // A static entry without a value never matches exactly.
    EXPECT_EQ(Encode(&t, {{":authority", ""}})[0], 0x41);
}

TEST(ZHpackEncode, SensitiveAndCookieFieldsStayOutOfTheTable) {
    ZHpackTable t;
    ZHttp2Header h[4];
    h[0].name = Z("x-secret");
    h[0].value = Z("1");
    // This field is kept out by its flag, the other three by their names alone. The flagged one is
    // also written in the 0x00 form checked below, not as 0x10.
    h[0].flag = true;
    h[1].name = Z("cookie");
    h[1].value = Z("a=b");
    h[2].name = Z("proxy-authorization");
    h[2].value = Z("p");
    h[3].name = Z("set-cookie");
    h[3].value = Z("s");
    ZBytes out;
    ASSERT_TRUE(ZHpackEncodeBlock(&t, h, 4, &out));
    EXPECT_EQ(t.count, 0u);
    EXPECT_EQ(out.Data()[0], 0x00); // literal without indexing, new name
}

TEST(ZHpackEncode, SizeUpdatesAfterSettings) {
    ZHpackTable t;
    Encode(&t, {{"x-a", "1"}});
    ZHpackTable::SetEncoderMaxSize(&t, 0);
    // Lowering the size evicts at once, before a block carries the update to the peer.
    EXPECT_EQ(t.count, 0u);
    ZHpackTable::SetEncoderMaxSize(&t, 4096);
    // The peer must see the drop to 0 as well as the return to 4096, or it would keep an entry
    // that is gone here. Hence 0x20, then 3F E1 1F, and only then the field.
    EXPECT_EQ(Encode(&t, {{":method", "GET"}}), Bytes({0x20, 0x3F, 0xE1, 0x1F, 0x82}));
    EXPECT_FALSE(t.updatePending);
    EXPECT_EQ(t.limit, 4096u);
    // Repeating the same size still owes one update.
    ZHpackTable::SetEncoderMaxSize(&t, 4096);
    EXPECT_EQ(Encode(&t, {{":method", "GET"}}), Bytes({0x3F, 0xE1, 0x1F, 0x82}));
    // The first change after an update replaces the remembered minimum.
    ZHpackTable::SetEncoderMaxSize(&t, 8000);
    ZHpackTable::SetEncoderMaxSize(&t, 100);
    ZHpackTable::SetEncoderMaxSize(&t, 200);
    // The owed updates are written even without fields. 100 is 31 + 69 (3F 45) and 200 is 31 + 41
    // + 128 (3F A9 01); 8000 was neither the minimum nor the last value and does not appear.
    EXPECT_EQ(Encode(&t, {}), Bytes({0x3F, 0x45, 0x3F, 0xA9, 0x01}));
}

TEST(ZHpackEncode, OversizedEntryEmptiesTheTable) {
    ZHpackTable t;
    Encode(&t, {{"x-a", "1"}, {"x-b", "2"}});
    EXPECT_EQ(t.count, 2u);
    // 4062 octets, so the entry with its 3-octet name takes 4062 + 3 + 32 = 4097.
    std::string big(4096 - 32 - 3 + 1, 'v'); // one octet over the maximum
    std::vector<uint8_t> block = Encode(&t, {{"x-c", big}});
    // The field is still sent as a literal with indexing, so the peer empties its table too and
    // both sides stay equal.
    EXPECT_EQ(block[0], 0x40);
    EXPECT_EQ(t.count, 0u);
    EXPECT_EQ(t.size, 0u);
    big.pop_back(); // exactly the maximum fits alone
    // "x-a" goes in first and is then evicted, because "x-c" needs all 4096 octets.
    Encode(&t, {{"x-a", "1"}, {"x-c", big}});
    EXPECT_EQ(t.count, 1u);
    EXPECT_EQ(t.size, 4096u);
}

// Copy of the table's visible state, with the strings copied out so that later changes to the
// table cannot alter it. The defaulted comparison covers each member, entries in order included.
struct TableState {
    uint32_t count, size, maxSize, limit;
    bool pending;
    std::vector<std::pair<std::string, std::string>> entries;

    explicit TableState(const ZHpackTable& t)
        : count(t.count), size(t.size), maxSize(t.maxSize), limit(t.limit),
          pending(t.updatePending) {
        for (uint32_t i = 0; i < t.count; i++) {
            const ZHpackEntry* e = ZHpackTable::Get(&t, i);
            entries.push_back({Str(e->name), Str(e->value)});
        }
    }
    bool operator==(const TableState&) const = default;
};

TEST(ZHpackEncode, FieldThatDoesNotFitChangesNothing) {
    ZHpackTable t;
    Encode(&t, {{"x-a", "1"}});
    // Leaves an update owed, so the comparison also shows that a failed field does not clear it.
    ZHpackTable::SetEncoderMaxSize(&t, 1000);
    TableState before(t);
    uint8_t buffer[16];
    // The field needs 1 + 1 + 6 + 1 + 10 = 19 octets, so each capacity tried runs out, some inside
    // the name and some after it.
    for (uint32_t capacity = 0; capacity < 12; capacity++) {
        // Starting at 1 makes capacity 0 smaller than the offset, a case where an unsigned
        // capacity - length would wrap around.
        uint32_t length = 1;
        EXPECT_FALSE(
            ZHpackEncodeHeader(&t, Z("x-long"), Z("0123456789"), true, buffer, capacity, &length));
        EXPECT_EQ(length, 1u);
        EXPECT_TRUE(TableState(t) == before);
    }
    uint32_t length = 0;
    // 1000 is 31 + 73 + 7 * 128, written as 3F C9 07, so two octets are one too few and three fit
    // exactly.
    EXPECT_FALSE(ZHpackEncodeSizeUpdate(&t, buffer, 2, &length));
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(ZHpackEncodeSizeUpdate(&t, buffer, 3, &length));
    EXPECT_EQ(length, 3u);
}

TEST(ZHpackEncode, IntegersOnEveryPrefix) {
    // A value equal to the largest prefix value needs a continuation octet even when nothing
    // remains: 127 on 7 bits is 7F 00. For 1337 on 5 bits, 1337 - 31 = 1306 = 26 + 10 * 128 gives
    // 9A 0A.
    struct Case {
        uint32_t prefix;
        uint64_t value;
        std::vector<uint8_t> octets;
    } cases[] = {
        {5, 10, {0x0A}},
        {5, 1337, {0x1F, 0x9A, 0x0A}}, // RFC 7541 C.1
        {8, 42, {0x2A}},
        {1, 0, {0x00}},
        {1, 1, {0x01, 0x00}},
        {7, 127, {0x7F, 0x00}},
        {4, 0xFFFFFFFF, {0x0F, 0xF0, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const Case& c : cases) {
        uint8_t out[16];
        uint32_t n = ZHpackEncodeInteger(0, c.prefix, c.value, out, sizeof out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.octets) << c.value;
        // One octet less than needed must give 0, the failure value, and not a shortened integer.
        EXPECT_EQ(ZHpackEncodeInteger(0, c.prefix, c.value, out, n - 1), 0u);
        uint32_t back = 0, used = 0;
        ASSERT_TRUE(ZHpackDecodeInteger(out, n, c.prefix, &back, &used));
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(used, n);
    }
    uint8_t out[4];
    // Prefixes outside 1 to 8 bits are refused with 0.
    EXPECT_EQ(ZHpackEncodeInteger(0, 0, 1, out, 4), 0u);
    EXPECT_EQ(ZHpackEncodeInteger(0, 9, 1, out, 4), 0u);
    // The pattern keeps only the bits above the prefix.
    EXPECT_EQ(ZHpackEncodeInteger(0xFF, 6, 3, out, 4), 1u);
    EXPECT_EQ(out[0], 0xC3);
}

} // namespace
