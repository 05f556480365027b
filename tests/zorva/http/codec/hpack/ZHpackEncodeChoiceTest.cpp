// The encoder's lookups against a plain scan of both tables: over a long
// mixed sequence (short and long entries, evictions, ring growth, index
// rebuilds, size changes) every field must name exactly the entry a scan
// picks, so the hash index and its byte copies never change the output.
// Whole blocks, encoded by the block loop, must equal the same fields sent
// one by one under the session's indexing rule.
#include "HpackTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace hpacktest;

bool Is(const std::string& s, const char* p, uint32_t n) {
    return s.size() == n && s.compare(0, n, p, n) == 0;
}

// What a scan picks: static exact, newest dynamic exact; else (as `*name`)
// the newest dynamic name, else the first static one.
uint32_t ScanExact(const ZHpackTable& t, const std::string& n, const std::string& v,
                   uint32_t* name) {
    *name = 0;
    for (uint32_t i = 0; i < kZHpackStaticCount; i++) {
        const ZHpackStaticEntry& e = kZHpackStaticTable[i];
        if (e.hasValue && Is(n, e.name, e.nameLength) && Is(v, e.value, e.valueLength))
            return i + 1;
    }
    for (uint32_t i = 0; i < t.count; i++) {
        const ZHpackEntry* e = ZHpackTable::Get(&t, i);
        if (Str(e->name) == n && Str(e->value) == v) return 62 + i;
        if (!*name && Str(e->name) == n) *name = 62 + i;
    }
    for (uint32_t i = 0; i < kZHpackStaticCount && !*name; i++)
        if (Is(n, kZHpackStaticTable[i].name, kZHpackStaticTable[i].nameLength)) *name = i + 1;
    return 0;
}

uint32_t ReadInteger(const uint8_t* p, uint32_t prefixBits) {
    uint32_t max = (1u << prefixBits) - 1, v = p[0] & max;
    if (v < max) return v;
    uint32_t shift = 0;
    for (p++;; p++, shift += 7) {
        v += uint32_t(*p & 0x7F) << shift;
        if (!(*p & 0x80)) return v;
    }
}

struct Rng {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint32_t Next(uint32_t n) {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        return uint32_t(s % n);
    }
};

TEST(ZHpackEncodeChoice, EveryFieldNamesTheEntryAScanPicks) {
    const std::string names[] = {":path", "accept", "user-agent", "x-a",
                                 "x-custom-header-name-that-is-rather-long-1"};
    Rng rng;
    ZHpackTable t;
    uint8_t buffer[512];
    const uint32_t sizes[] = {4096, 300, 0, 4096, 1024};
    for (uint32_t step = 0; step < 40000; step++) {
        if (step % 8000 == 7999) {
            ZHpackTable::SetEncoderMaxSize(&t, sizes[step / 8000]);
            uint32_t n = 0;
            ASSERT_TRUE(ZHpackEncodeSizeUpdate(&t, buffer, sizeof(buffer), &n));
        }
        const std::string& n = names[rng.Next(5)];
        // Values from a small pool recur; their lengths straddle what is copied.
        std::string v(rng.Next(4) ? 1 + rng.Next(12) * 7 : 60, char('a' + rng.Next(3)));
        uint32_t name;
        uint32_t exact = ScanExact(t, n, v, &name);
        uint32_t length = 0;
        ASSERT_TRUE(ZHpackEncodeHeader(&t, Z(n), Z(v), true, buffer, sizeof(buffer), &length));
        if (exact) {
            ASSERT_EQ(buffer[0] & 0x80, 0x80) << step;
            ASSERT_EQ(ReadInteger(buffer, 7), exact) << step;
        } else {
            bool indexed = (buffer[0] & 0xC0) == 0x40;
            ASSERT_EQ(ReadInteger(buffer, indexed ? 6 : 4), name) << step;
        }
    }
}

// Tables far larger than the default hold hundreds of entries, more than the
// index first makes room for; values recur at many distances, so an entry's
// bytes confused with an older one's would name the wrong entry.
TEST(ZHpackEncodeChoice, LargeTablesNameTheEntryAScanPicks) {
    const std::string names[] = {"accept", "x-a", "x-b"};
    Rng rng;
    ZHpackTable t;
    uint8_t buffer[512];
    for (uint32_t step = 0; step < 8000; step++) {
        if (step % 4000 == 0) {
            ZHpackTable::SetEncoderMaxSize(&t, step ? 65536 : 16384);
            uint32_t n = 0;
            ASSERT_TRUE(ZHpackEncodeSizeUpdate(&t, buffer, sizeof(buffer), &n));
        }
        const std::string& n = names[rng.Next(3)];
        std::string v = std::to_string(rng.Next(150));
        uint32_t name;
        uint32_t exact = ScanExact(t, n, v, &name);
        uint32_t length = 0;
        ASSERT_TRUE(ZHpackEncodeHeader(&t, Z(n), Z(v), true, buffer, sizeof(buffer), &length));
        // An indexed field for an exact match, else a literal added to the table.
        ASSERT_EQ(buffer[0] & (exact ? 0x80 : 0xC0), exact ? 0x80 : 0x40) << step;
        ASSERT_EQ(ReadInteger(buffer, exact ? 7 : 6), exact ? exact : name) << step;
    }
    EXPECT_GT(t.count, 150u);
}

std::string Table(const ZHpackTable& t) {
    std::string s = std::to_string(t.count) + " " + std::to_string(t.size) + " " +
                    std::to_string(t.maxSize) + " " + std::to_string(t.limit) +
                    (t.updatePending ? " owed\n" : "\n");
    for (uint32_t i = 0; i < t.count; i++) {
        const ZHpackEntry* e = ZHpackTable::Get(&t, i);
        s += Str(e->name) + ": " + Str(e->value) + "\n";
    }
    return s;
}

TEST(ZHpackEncodeChoice, BlocksEqualTheirFieldsSentOneByOne) {
    // Never-indexed and static names, custom ones, an empty name (skipped).
    const std::string names[] = {
        ":path",      "cookie", "set-cookie", "accept",  "authorization", "proxy-authorization",
        "user-agent", "x-a",    "",           ":method", "cache-control", "x-custom-header-name-1"};
    const std::string values[] = {"GET", "/", "/index.html", "gzip, deflate", "no-cache", ""};
    Rng rng;
    ZHpackTable blocks, fields;
    std::vector<uint8_t> buffer(1 << 16);
    const uint32_t sizes[] = {300, 0, 65536, 4096, 100};
    for (uint32_t step = 0; step < 6000; step++) {
        if (step % 1000 == 999) {
            ZHpackTable::SetEncoderMaxSize(&blocks, sizes[step / 1000 % 5]);
            ZHpackTable::SetEncoderMaxSize(&fields, sizes[step / 1000 % 5]);
        }
        std::vector<ZHttp2Header> h(rng.Next(12));
        for (ZHttp2Header& f : h) {
            f.name = Z(names[rng.Next(12)]);
            uint32_t kind = rng.Next(4);
            f.value = Z(kind == 0   ? values[rng.Next(6)]
                        : kind == 1 ? std::string(rng.Next(300), char('a' + rng.Next(3)))
                                    : std::string(1 + rng.Next(10) * 6, char('a' + rng.Next(4))));
            f.flag = rng.Next(16) == 0;
        }
        ZBytes block;
        ASSERT_TRUE(ZHpackEncodeBlock(&blocks, h.data(), uint32_t(h.size()), &block));
        uint32_t length = 0;
        ASSERT_TRUE(
            ZHpackEncodeSizeUpdate(&fields, buffer.data(), uint32_t(buffer.size()), &length));
        for (const ZHttp2Header& f : h) {
            if (f.name.IsEmpty()) continue;
            ASSERT_TRUE(ZHpackEncodeHeader(&fields, f.name, f.value, ZHpackMayIndex(f),
                                           buffer.data(), uint32_t(buffer.size()), &length));
        }
        ASSERT_EQ(std::vector<uint8_t>(block.Data(), block.Data() + block.Size()),
                  std::vector<uint8_t>(buffer.data(), buffer.data() + length))
            << step;
        ASSERT_EQ(Table(blocks), Table(fields)) << step;
    }
}

} // namespace
