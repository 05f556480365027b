// Known HSTS hosts: matching, refresh, removal, eviction and the host filter.
#include "ZHstsStore.h"

#include <gtest/gtest.h>
#include <string>

namespace {

constexpr uint64_t kNow = 1700000000;

TEST(ZHstsStore, MatchesHostsAndSubdomains) {
    ZHstsStore s;
    s.Update("example.com", 1000, true, kNow);
    s.Update("Plain.ORG", 1000, false, kNow);
    struct Case {
        const char* host;
        bool known;
    } cases[] = {
        {"example.com", true},
        {"EXAMPLE.com", true},   // upper case matches the lower-case entry
        {"a.example.com", true}, // one label deeper with includeSubDomains
        {"a.b.example.com", true},
        {"badexample.com", false}, // ends with the name, no dot before it
        {".example.com", false},   // only a dot in front
        {"com", false},            // the parent is never known through a child
        {"plain.org", true},
        {"www.plain.org", false}, // no includeSubDomains
        {"example.com.", true},   // one trailing dot is the same host
        {"a.example.com.", true},
        {"example.com..", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.IsKnownHost(c.host, kNow), c.known) << (c.host ? c.host : "(null)");
    // Recorded with a trailing dot, known without it.
    s.Update("dotted.net.", 1000, false, kNow);
    EXPECT_TRUE(s.IsKnownHost("dotted.net", kNow));
    EXPECT_EQ(s.Count(), 3);
}

TEST(ZHstsStore, IpLiteralsAreNeverRecorded) {
    ZHstsStore s;
    const char* hosts[] = {"192.0.2.1", "::1", "[::1]", "fe80::1%eth0", "h:443", "[x]"};
    for (const char* h : hosts) {
        s.Update(h, 1000, true, kNow);
        EXPECT_FALSE(s.IsKnownHost(h, kNow)) << h;
    }
    EXPECT_EQ(s.Count(), 0);
    // A dotted quad with a fifth part is a name.
    s.Update("1.2.3.4.5", 1000, false, kNow);
    EXPECT_EQ(s.Count(), 1);
}

TEST(ZHstsStore, RefreshRemoveAndExpiry) {
    ZHstsStore s;
    s.Update("a.com", 100, false, kNow);
    s.Update("A.com", 500, true, kNow);
    ASSERT_EQ(s.Count(), 1);
    EXPECT_EQ(s.At(0).expiry, kNow + 500);
    EXPECT_EQ(s.At(0).includeSubdomains, 1);
    // Known until the second before the expiry.
    EXPECT_TRUE(s.IsKnownHost("a.com", kNow + 499));
    EXPECT_FALSE(s.IsKnownHost("a.com", kNow + 500));
    EXPECT_EQ(s.Count(), 1); // expired entries stay until evicted or updated
    s.Update("never.com", 0, false, kNow);
    EXPECT_EQ(s.Count(), 1);
    s.Update("a.com", 0, false, kNow);
    EXPECT_EQ(s.Count(), 0);
    // An expiry that would overflow means never.
    s.Update("b.com", UINT64_MAX - 5, false, kNow);
    EXPECT_EQ(s.At(0).expiry, UINT64_MAX);
    EXPECT_TRUE(s.IsKnownHost("b.com", UINT64_MAX - 1));
}

TEST(ZHstsStore, FullStoreDropsTheEntryThatExpiresFirst) {
    ZHstsStore s;
    for (int i = 0; i < ZHstsStore::kCapacity; i++)
        s.Update(("h" + std::to_string(i) + ".com").c_str(), 1000 + uint64_t(i % 7), false, kNow);
    ASSERT_EQ(s.Count(), 256);
    // h0, h7, h14... expire first; the lowest index among them goes.
    s.Update("new.com", 5000, false, kNow);
    EXPECT_EQ(s.Count(), 256);
    EXPECT_FALSE(s.IsKnownHost("h0.com", kNow));
    EXPECT_TRUE(s.IsKnownHost("h7.com", kNow));
    EXPECT_TRUE(s.IsKnownHost("new.com", kNow));
    EXPECT_TRUE(s.IsKnownHost("h255.com", kNow));
    s.RemoveAt(-1);
    s.RemoveAt(256);
    EXPECT_EQ(s.Count(), 256);
}

} // namespace
