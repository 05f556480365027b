// The decoder against RFC 7541 Appendix C, bad blocks and the field rules.
#include "HpackTestUtil.h"

#include "ZAllocator.h"
#include "ZAllocatorSlot.h"
#include "ZThreadLocals.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace hpacktest;

std::vector<uint8_t> Hex(const std::string& hex) {
    return ztest::FromHex(hex);
}

// One block of a sequence. Steps are run in order on one table, because later blocks refer to
// entries that earlier ones inserted.
struct Step {
    const char* hex;
    Fields fields;
    uint32_t tableSize; // after the block
};

// Request and response sequences of RFC 7541 C.3 to C.6; the Huffman and the
// raw forms decode to the same fields.
const Fields kRequest1 = {
    {":method", "GET"}, {":scheme", "http"}, {":path", "/"}, {":authority", "www.example.com"}};
const Fields kRequest2 = {{":method", "GET"},
                          {":scheme", "http"},
                          {":path", "/"},
                          {":authority", "www.example.com"},
                          {"cache-control", "no-cache"}};
const Fields kRequest3 = {{":method", "GET"},
                          {":scheme", "https"},
                          {":path", "/index.html"},
                          {":authority", "www.example.com"},
                          {"custom-key", "custom-value"}};
const Fields kResponse1 = {{":status", "302"},
                           {"cache-control", "private"},
                           {"date", "Mon, 21 Oct 2013 20:13:21 GMT"},
                           {"location", "https://www.example.com"}};
const Fields kResponse2 = {{":status", "307"},
                           {"cache-control", "private"},
                           {"date", "Mon, 21 Oct 2013 20:13:21 GMT"},
                           {"location", "https://www.example.com"}};
const Fields kResponse3 = {
    {":status", "200"},
    {"cache-control", "private"},
    {"date", "Mon, 21 Oct 2013 20:13:22 GMT"},
    {"location", "https://www.example.com"},
    {"content-encoding", "gzip"},
    {"set-cookie", "foo=ASDJKHQKBZXOQWEOPIUAXQWEOIU; max-age=3600; version=1"}};

const std::vector<Step> kC3 = {
    {"828684410f7777772e6578616d706c652e636f6d", kRequest1, 57},
    {"828684be58086e6f2d6361636865", kRequest2, 110},
    {"828785bf400a637573746f6d2d6b65790c637573746f6d2d76616c7565", kRequest3, 164}};
// The top bit of a length octet marks Huffman coding: 0x8c means 12 coded octets. Table sizes
// match the raw forms since they count the decoded strings.
const std::vector<Step> kC4 = {
    {"828684418cf1e3c2e5f23a6ba0ab90f4ff", kRequest1, 57},
    {"828684be5886a8eb10649cbf", kRequest2, 110},
    {"828785bf408825a849e95ba97d7f8925a849e95bb8e8b4bf", kRequest3, 164}};
// These sizes need a 256-octet table. The first response fills 42 + 52 + 65 + 63 = 222, so
// inserting ":status: 307" (42) evicts ":status: 302" and the size stays at 222. The indices after
// it, 0xc1, 0xc0 and 0xbf (65, 64, 63), already count the new entry as 62.
const std::vector<Step> kC5 = {
    {"4803333032580770726976617465611d4d6f6e2c203231204f637420323031332032303a31333a323120474d5"
     "46e1768747470733a2f2f7777772e6578616d706c652e636f6d",
     kResponse1, 222},
    {"4803333037c1c0bf", kResponse2, 222},
    {"88c1611d4d6f6e2c203231204f637420323031332032303a31333a323220474d54c05a04677a69707738666f6f"
     "3d4153444a4b48514b425a584f5157454f50495541585157454f49553b206d61782d6167653d333630303b2076"
     "657273696f6e3d31",
     kResponse3, 215}};
const std::vector<Step> kC6 = {
    {"488264025885aec3771a4b6196d07abe941054d444a8200595040b8166e082a62d1bff6e919d29ad171863c78f"
     "0b97c8e9ae82ae43d3",
     kResponse1, 222},
    {"4883640effc1c0bf", kResponse2, 222},
    {"88c16196d07abe941054d444a8200595040b8166e084a62d1bffc05a839bd9ab77ad94e7821dd7f2e6c7b335df"
     "dfcd5b3960d5af27087f3672c1ab270fb5291f9587316065c003ed4ee5b1063d5007",
     kResponse3, 215}};

// An ASSERT in this helper ends only the helper, so the calling test goes on with its next
// sequence.
void CheckDecode(const std::vector<Step>& steps, uint32_t maxSize) {
    ZHpackTable t;
    // The limit must be set before the first block, since it decides which entries are evicted and
    // thus what later indices mean.
    ZHpackTable::SetMaxSize(&t, maxSize);
    for (const Step& s : steps) {
        Fields got;
        ASSERT_TRUE(Decode(&t, Hex(s.hex), &got)) << s.hex;
        EXPECT_EQ(got, s.fields);
        EXPECT_EQ(t.size, s.tableSize);
    }
}

// The raw forms are what our encoder writes for the same lists, with every
// field indexed.
void CheckEncode(const std::vector<Step>& steps, uint32_t maxSize) {
    ZHpackTable t;
    ZHpackTable::SetMaxSize(&t, maxSize);
    for (const Step& s : steps) {
        std::vector<uint8_t> block(4096);
        // ZHpackEncodeHeader appends at `length` and advances it, so the fields of a step end up
        // back to back in one block.
        uint32_t length = 0;
        for (const auto& [name, value] : s.fields)
            ASSERT_TRUE(ZHpackEncodeHeader(&t, Z(name), Z(value), true, block.data(),
                                           uint32_t(block.size()), &length));
        block.resize(length);
        EXPECT_EQ(ztest::ToHex(block), s.hex);
        EXPECT_EQ(t.size, s.tableSize);
    }
}

TEST(ZHpackDecode, AppendixCSequences) {
    CheckDecode(kC3, 4096);
    CheckDecode(kC4, 4096);
    // 256 octets instead of 4096 force evictions, which the response sequences rely on.
    CheckDecode(kC5, 256);
    CheckDecode(kC6, 256);
    // Only the raw request sequence can be compared octet by octet, because the encoder writes no
    // Huffman strings.
    CheckEncode(kC3, 4096);
    // For the responses our encoder prefers a dynamic name match (":status"
    // of the first response) over the static one the appendix uses, so the
    // octets differ there; what they decode to does not.
    ZHpackTable encoder, decoder;
    ZHpackTable::SetMaxSize(&encoder, 256);
    ZHpackTable::SetMaxSize(&decoder, 256);
    for (const Step& s : kC5) {
        std::vector<uint8_t> block(4096);
        uint32_t length = 0;
        for (const auto& [name, value] : s.fields)
            ZHpackEncodeHeader(&encoder, Z(name), Z(value), true, block.data(), 4096, &length);
        block.resize(length);
        Fields got;
        ASSERT_TRUE(Decode(&decoder, block, &got));
        EXPECT_EQ(got, s.fields);
        // Both tables must evict in step; a difference here would make later dynamic indices name
        // different entries on the two sides.
        EXPECT_EQ(decoder.size, encoder.size);
    }
}

TEST(ZHpackDecode, AppendixCLiteralForms) {
    // The first octet picks the form: 0x40 inserts into the table, 0x04 is a literal without
    // indexing whose name is static entry 4, 0x10 is never indexed, and 0x82 is the complete
    // static entry 2. Only the first form raises the table count.
    struct Case {
        const char* hex;
        const char* name;
        const char* value;
        bool neverIndexed;
        uint32_t tableCount;
    } cases[] = {
        {"400a637573746f6d2d6b65790d637573746f6d2d686561646572", "custom-key", "custom-header",
         false, 1},
        {"040c2f73616d706c652f70617468", ":path", "/sample/path", false, 0},
        {"100870617373776f726406736563726574", "password", "secret", true, 0},
        {"82", ":method", "GET", false, 0},
    };
    for (const Case& c : cases) {
        ZHpackTable t;
        std::vector<uint8_t> block = Hex(c.hex);
        ZHttp2Header h[2];
        // Starts at the opposite of the expected value, so the check below fails if the decoder
        // leaves the flag unwritten.
        h[0].flag = !c.neverIndexed;
        uint32_t count = 0;
        ASSERT_TRUE(ZHpackDecodeBlock(&t, block.data(), uint32_t(block.size()), h, 2, &count));
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(Str(h[0].name), c.name);
        EXPECT_EQ(Str(h[0].value), c.value);
        EXPECT_EQ(h[0].flag, c.neverIndexed);
        EXPECT_EQ(t.count, c.tableCount);
    }
}

// Each block fails; the fresh table holds "x-a: 1" at index 62.
TEST(ZHpackDecode, RefusesBadBlocks) {
    // One octet more than 1 MiB. The string is really present in the block, so the refusal comes
    // from its length and not from a block cut short.
    std::string big(0x100001, 'a');
    std::vector<uint8_t> oversized = {0x00, 0x01, 'x', 0x7F};
    uint8_t len[8];
    // 1048577 does not fit the 7-bit prefix and becomes 7F 82 FF 3F: 127 + 2 + 127 * 128 + 63 *
    // 16384. The zero pattern leaves the Huffman bit clear. These octets replace the 0x7F
    // placeholder removed below.
    uint32_t n = ZHpackEncodeInteger(0, 7, big.size(), len, 8);
    oversized.pop_back();
    oversized.insert(oversized.end(), len, len + n);
    oversized.insert(oversized.end(), big.begin(), big.end());
    // Most string cases start with 00, a literal with a new name, followed by 01 78 for the name
    // "x", so that only the value is at fault. In "11 bits of padding" the octets 27 ff are a
    // 5-bit code and 11 ones; in "padding not all ones" 26 ends in 110. The size 3f e2 1f is 31 +
    // 98 + 31 * 128 = 4097.
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
    } cases[] = {
        {"index 0", Hex("80")},
        {"index past the table", Hex("bf")},
        {"literal name index past the table", Hex("7f010161")},
        {"size update after a field", Hex("8220")},
        {"size update above 4096", Hex("3fe21f")},
        {"11 bits of padding", Hex("0001788227ff")},
        {"padding not all ones", Hex("0001788126")},
        {"EOS in a string", Hex("00017884ffffffff")},
        {"integer beyond 32 bits", Hex("ff80808080807f")},
        {"over-long continuation run", Hex("ff8080808080808080808080808080808000")},
        {"integer cut short", Hex("ff80")},
        {"string past the block", Hex("000178057878")},
        {"string over 1 MiB", oversized},
        {"NUL in a value", Hex("00017801"
                               "00")},
        {"CR in a name", Hex("00020d78017a")},
        {"upper-case name", Hex("000158017a")},
        {"pseudo-header after a field", Hex("be82")},
        {"connection field", Hex("000a636f6e6e656374696f6e0161")},
        {"te other than trailers", Hex("0002746501"
                                       "61")},
        {"empty name", Hex("0000017a")},
    };
    // Each case gets its own table, so what a refused block did to one cannot affect the next.
    for (const Case& c : cases) {
        ZHpackTable t;
        // Makes index 62 valid: 0xbe then decodes as a regular field ahead of the pseudo-header,
        // while 0xbf is just one past the end.
        ZHpackTable::Insert(&t, Z("x-a"), Z("1"));
        Fields got;
        EXPECT_FALSE(Decode(&t, c.block, &got)) << c.what;
    }
    // A size update of exactly 4096 at the start, and two in a row, pass.
    ZHpackTable t;
    Fields got;
    // 3f e1 1f is 31 + 97 + 31 * 128 = 4096, the largest size accepted here.
    EXPECT_TRUE(Decode(&t, Hex("3fe11f82"), &got));
    // 0x20 first lowers the size to 0, and the second update raises it to 4096 again before the
    // field.
    EXPECT_TRUE(Decode(&t, Hex("203fe11f82"), &got));
    EXPECT_EQ(got, (Fields{{":method", "GET"}}));
    // More fields than the caller has room for.
    EXPECT_FALSE(Decode(&t, Hex("8282"), &got, 1));
    EXPECT_TRUE(Decode(&t, Hex("8282"), &got, 2));
    // A block without octets is valid and yields no fields; `got` still held two from the call
    // before, so this also shows that it is cleared.
    EXPECT_TRUE(Decode(&t, {}, &got));
    EXPECT_TRUE(got.empty());
}

TEST(ZHpackDecode, FieldRules) {
    struct Case {
        const char* name;
        const char* value;
        bool ok;
    } cases[] = {
        {"content-type", "text/html", true},
        {"te", "trailers", true},
        {"te", "TrAiLeRs", true},
        {"te", "gzip", false},
        {"connection", "close", false},
        {"keep-alive", "", false},
        {"proxy-connection", "x", false},
        {"transfer-encoding", "chunked", false},
        {"upgrade", "h2c", false},
        {"Content-Type", "x", false},
        {"bad name", "x", false},
        {"x\x7f", "x", false},
        {"caf\xc3\xa9", "x", true}, // octets from 0x80 pass
        {"x", "a\tb \x80", true},
        {"x", "a\nb", false},
    };
    // The lengths come from strlen, so a NUL octet cannot be tried here; RefusesBadBlocks covers
    // it through a block.
    for (const Case& c : cases) {
        // Reset for each case, so a regular field accepted earlier has no influence.
        bool seen = false;
        EXPECT_EQ(ZHttp2ValidateHeader(c.name, int32_t(strlen(c.name)), c.value,
                                       int32_t(strlen(c.value)), &seen),
                  c.ok)
            << c.name << ": " << c.value;
    }
    // One flag runs through the three calls below. A pseudo-header leaves it false, the first
    // regular field sets it, and from then on a pseudo-header is refused.
    bool seen = false;
    EXPECT_TRUE(ZHttp2ValidateHeader(":status", 7, "200", 3, &seen));
    EXPECT_FALSE(seen);
    EXPECT_TRUE(ZHttp2ValidateHeader("content-type", 12, "x", 1, &seen));
    EXPECT_TRUE(seen);
    EXPECT_FALSE(ZHttp2ValidateHeader(":status", 7, "200", 3, &seen));
}

// An allocator that refuses everything while installed on this thread.
class RefusingAllocator final : public ZAllocator {
public:
    void* Alloc(uint64_t) override { return nullptr; }
    void* Realloc(void*, uint64_t) override { return nullptr; }
    void* Calloc(int32_t, uint64_t) override { return nullptr; }
    // Still releases memory, because blocks allocated before the scope may be freed inside it.
    // They must come from malloc for this to hold.
    void Free(void* p) override { free(p); }
};

// Puts the refusing allocator into slot 1 and moves the calling thread to that slot for the life
// of the object. The slot array is shared, so nothing else should be using slot 1 meanwhile.
class RefusingScope {
public:
    RefusingScope()
        : m_saved(ZAllocatorSlot::Get(1)), m_savedSlot(ZThreadLocals::Current().allocatorSlot) {
        // The slot is filled before the thread switches to it, so the thread's first request there
        // is already refused. The old allocator and slot were read in the initializers, before
        // either changed.
        gZAllocatorSlots[1].allocator.store(&m_refusing);
        ZAllocator::SetThreadSlot(1);
    }
    ~RefusingScope() {
        // Reverse order: the thread leaves slot 1 before its old allocator returns. Both happen
        // before `m_refusing` is destroyed, so the slot is not left pointing at a dead object.
        ZAllocator::SetThreadSlot(m_savedSlot);
        gZAllocatorSlots[1].allocator.store(m_saved);
    }

private:
    RefusingAllocator m_refusing;
    ZAllocator* m_saved;
    uint32_t m_savedSlot;
};

TEST(ZHpackDecode, InsertionWithoutMemoryFailsTheBlock) {
    ZHpackTable t;
    for (int i = 0; i < 8; i++)
        ZHpackTable::Insert(&t, Z("x-" + std::to_string(i)), Z("v"));
    // The eight insertions fill the ring exactly, which makes the ninth one need a larger ring.
    // Another growth policy would make this test miss its case.
    ASSERT_EQ(t.capacity, 8u);
    // ":authority" with an empty value, indexed: no string needs memory, only
    // the ring's growth. The static names are built before memory is refused.
    std::vector<uint8_t> block = Hex("4100");
    uint32_t count = 0;
    ZHttp2Header h[1];
    // Decoding 0x82 once makes the decoder build its static names now, while memory is still
    // available.
    ASSERT_TRUE(ZHpackDecodeBlock(&t, Hex("82").data(), 1, h, 1, &count));
    bool ok = true;
    {
        // Only the decode call runs inside the scope; its result is kept in `ok` and checked once
        // the old allocator is back.
        RefusingScope refuse;
        ok = ZHpackDecodeBlock(&t, block.data(), uint32_t(block.size()), h, 1, &count);
    }
    EXPECT_FALSE(ok);
    // The failed growth must leave the old ring whole, so the same block can be decoded again
    // below and becomes the ninth entry.
    EXPECT_EQ(t.count, 8u);
    EXPECT_TRUE(ZHpackDecodeBlock(&t, block.data(), uint32_t(block.size()), h, 1, &count));
    EXPECT_EQ(t.count, 9u);
}

TEST(ZHpackEncode, FailedBlockLeavesTheTableAlone) {
    ZHpackTable t;
    Encode(&t, {{"x-a", "1"}, {"x-b", "2"}});
    // Two changes in a row leave two updates owed, the minimum 100 and the final 300. Both entries
    // stay, since they take 2 * 36 = 72 octets.
    ZHpackTable::SetEncoderMaxSize(&t, 100);
    ZHpackTable::SetEncoderMaxSize(&t, 300);
    // Taken after the size changes, so that the comparison covers only what the failed block does.
    uint32_t count = t.count, size = t.size, limit = t.limit;
    std::vector<ZHttp2Header> headers = ToHeaders({{"x-c", "3"}, {"x-d", "4"}});
    ZBytes out;
    bool ok = true;
    {
        RefusingScope refuse;
        ok = ZHpackEncodeBlock(&t, headers.data(), 2, &out);
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(out.IsNull());
    EXPECT_EQ(t.count, count);
    EXPECT_EQ(t.size, size);
    EXPECT_EQ(t.limit, limit);
    EXPECT_TRUE(t.updatePending);
    // Index 0 is the newest entry, so "x-b" here means that neither new field was left behind.
    EXPECT_EQ(Str(ZHpackTable::Get(&t, 0)->name), "x-b");
    // The same block succeeds afterwards and starts with the owed updates.
    ASSERT_TRUE(ZHpackEncodeBlock(&t, headers.data(), 2, &out));
    // The minimum goes first: 100 exceeds the 5-bit prefix, so the octet is 0x20 | 31 = 0x3F,
    // followed by 69.
    EXPECT_EQ(out.Data()[0], 0x3F);
}

} // namespace
