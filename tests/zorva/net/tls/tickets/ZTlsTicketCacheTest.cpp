// ZTlsTicketCache: what Store refuses, when Take hands a ticket out (once),
// eviction of the oldest, and the binding to verification settings.
#include "ZTlsTicketCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const uint8_t kTicket[] = {'t', 'k', 't'};
// 48 bytes long, so the rows with a PSK length of 32, 33 or 48 all read inside the array.
const uint8_t kPsk[48] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const uint8_t kBinding[32] = {0xB1};
const uint8_t kOtherBinding[32] = {0xB2};

// The fixed values here, a 3-byte ticket, a 32-byte PSK and an age add of 7, are the ones the Take
// test expects back.
bool StoreOne(ZTlsTicketCache& cache, const char* host, uint16_t port, uint64_t now,
              uint32_t lifetime = 60) {
    return cache.Store(host, port, kTicket, 3, kPsk, 32, 0x1301, lifetime, 7, now, kBinding);
}

// Each refused row differs from the plain row in one value, so that value alone explains the
// refusal.
TEST(ZTlsTicketCache, StoreRefusals) {
    // One byte above the largest accepted ticket; the 4096 row uses the same buffer with a shorter
    // length.
    std::string big(4097, 'x');
    const uint8_t* bigTicket = reinterpret_cast<const uint8_t*>(big.data());
    struct Row {
        const char* name;
        const char* host;
        const uint8_t* ticket;
        int32_t ticketLength, pskLength;
        uint32_t lifetime;
        bool stored;
    };
    const Row rows[] = {
        {"plain", "a.example", kTicket, 3, 32, 60, true},
        {"48-byte PSK", "a.example", kTicket, 3, 48, 60, true},
        {"ticket of 4096", "a.example", bigTicket, 4096, 32, 60, true},
        {"lifetime of seven days", "a.example", kTicket, 3, 32, 604800, true},
        {"empty host", "", kTicket, 3, 32, 60, false},
        {"null host", nullptr, kTicket, 3, 32, 60, false},
        {"empty ticket", "a.example", kTicket, 0, 32, 60, false},
        {"ticket of 4097", "a.example", bigTicket, 4097, 32, 60, false},
        {"PSK of 33", "a.example", kTicket, 3, 33, 60, false},
        {"lifetime 0", "a.example", kTicket, 3, 32, 0, false},
        {"lifetime one second above seven days", "a.example", kTicket, 3, 32, 604801, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZTlsTicketCache cache;
        EXPECT_EQ(cache.Store(row.host, 443, row.ticket, row.ticketLength, kPsk, row.pskLength,
                              0x1302, row.lifetime, 9, 1000, kBinding),
                  row.stored);
        // A refused Store must also leave no entry behind, which the return value alone would not
        // show.
        EXPECT_EQ(cache.Count(), row.stored ? 1 : 0);
    }
}

TEST(ZTlsTicketCache, TakeByKeyTimeAndBinding) {
    struct Row {
        const char* name;
        const char* host;
        uint16_t port;
        // Times are in milliseconds and the lifetime in seconds: 10000 + 60 * 1000 = 70000, so
        // 69999 still gets the ticket and 70000 does not.
        uint64_t now; // stored at 10000 with a lifetime of 60 s
        const uint8_t* binding;
        bool taken;
        // Tells two kinds of failure apart: an expired ticket or a clock that went back removes
        // the entry (0), while a wrong port, host or binding leaves it for a caller that matches
        // (1).
        int32_t left; // entries after the Take
    };
    const Row rows[] = {
        {"same name in lower case", "mail.example.com", 443, 10000, kBinding, true, 0},
        {"1 ms before the end of life", "MAIL.Example.com", 443, 69999, kBinding, true, 0},
        {"at the end of life: dropped", "MAIL.Example.com", 443, 70000, kBinding, false, 0},
        {"clock before the store: dropped", "MAIL.Example.com", 443, 9999, kBinding, false, 0},
        {"another port", "MAIL.Example.com", 993, 10000, kBinding, false, 1},
        {"another host", "example.com", 443, 10000, kBinding, false, 1},
        {"other verification settings", "MAIL.Example.com", 443, 10000, kOtherBinding, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZTlsTicketCache cache;
        ASSERT_TRUE(StoreOne(cache, "MAIL.Example.com", 443, 10000));
        ZTlsTicketEntry out;
        out.Clear();
        EXPECT_EQ(cache.Take(row.host, row.port, row.now, row.binding, &out), row.taken);
        EXPECT_EQ(cache.Count(), row.left);
        if (!row.taken) continue;
        // Stored as MAIL.Example.com, but the key holds the host in lower case, then a colon and
        // the port.
        EXPECT_STREQ(out.key.CStr(), "mail.example.com:443");
        EXPECT_EQ(out.ticket.Size(), 3);
        EXPECT_EQ(memcmp(out.psk, kPsk, 32), 0);
        EXPECT_EQ(out.pskLength, 32);
        EXPECT_EQ(out.ageAdd, 7u);
        EXPECT_EQ(out.storedMs, 10000u);
        // The same arguments fail the second time, because a successful Take removes the entry.
        EXPECT_FALSE(cache.Take(row.host, row.port, row.now, row.binding, &out));
        out.Clear();
    }
}

TEST(ZTlsTicketCache, ReplacesAndEvictsTheOldest) {
    ZTlsTicketCache cache;
    for (int i = 0; i < ZTlsTicketCache::kCapacity; i++) {
        std::string host = "h" + std::to_string(i);
        // h5 is the oldest; the others come later in insertion order.
        ASSERT_TRUE(StoreOne(cache, host.c_str(), 443, i == 5 ? 1 : 100 + uint64_t(i)));
    }
    EXPECT_EQ(cache.Count(), 32);
    // H7 folds to the key h7, so the entry is replaced in its slot: the count stays 32, the index
    // stays 7 and nothing is evicted.
    ASSERT_TRUE(StoreOne(cache, "H7", 443, 500));
    EXPECT_EQ(cache.Count(), 32);
    EXPECT_EQ(cache.Find(ZString::FromCString("h7:443")), 7);
    // The cache is full, so the entry with the smallest store time goes: h5, stored at 1. The
    // entries behind it move down one place, h6 from 6 to 5, and the new one lands at 31.
    ASSERT_TRUE(StoreOne(cache, "new", 443, 600));
    EXPECT_EQ(cache.Count(), 32);
    EXPECT_EQ(cache.Find(ZString::FromCString("h5:443")), -1);
    EXPECT_EQ(cache.Find(ZString::FromCString("h6:443")), 5);
    EXPECT_EQ(cache.Find(ZString::FromCString("new:443")), 31);
    ZTlsTicketEntry out;
    out.Clear();
    EXPECT_TRUE(cache.Take("h7", 443, 500, kBinding, &out));
    // 500 is the time of the replacement; the first h7 was stored at 107.
    EXPECT_EQ(out.storedMs, 500u);
    out.Clear();
}

TEST(ZTlsTicketCache, KeyUsesTheFirst255BytesOfTheHost) {
    ZTlsTicketCache cache;
    std::string longHost(300, 'q');
    // A host of 300 bytes is not refused but cut, so two hosts that share their first 255 bytes
    // and the port share one key.
    ASSERT_TRUE(StoreOne(cache, longHost.c_str(), 443, 0));
    EXPECT_EQ(cache.Find(ZString::FromCString((std::string(255, 'q') + ":443").c_str())), 0);
}

} // namespace
