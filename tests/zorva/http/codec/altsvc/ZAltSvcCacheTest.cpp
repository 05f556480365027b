// Alt-Svc parsing (RFC 7838 examples and the edge cases) and the cache.
#include "ZAltSvcCache.h"

#include "ZTestText.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kNow = 1700000000;

using ztest::Str;

struct Alt {
    std::string id, host;
    uint16_t port;
    uint32_t ma;
    bool operator==(const Alt&) const = default;
};

std::vector<Alt> Parse(const char* value, bool* clear = nullptr, int32_t maximum = 16) {
    ZAltSvcAlternative alts[32];
    bool c = false;
    int32_t n = ZAltSvcCache::ParseHeader(value, alts, maximum, &c);
    if (clear) *clear = c;
    std::vector<Alt> out;
    for (int32_t i = 0; i < n; i++)
        out.push_back({Str(alts[i].protocolId), Str(alts[i].host), alts[i].port, alts[i].ma});
    return out;
}

TEST(ZAltSvcCache, ParsesHeaderValues) {
    struct Case {
        const char* value;
        std::vector<Alt> alts;
    } cases[] = {
        // RFC 7838 section 3 examples.
        {"h2=\"alt.example.com:8000\", h2=\":443\"",
         {{"h2", "alt.example.com", 8000, 86400}, {"h2", "", 443, 86400}}},
        {"h2=\":8000\"", {{"h2", "", 8000, 86400}}},
        {"h2=\"new.example.org:80\"", {{"h2", "new.example.org", 80, 86400}}},
        {"h2=\":443\"; ma=3600", {{"h2", "", 443, 3600}}},
        {"h2=\":443\"; ma=2592000; persist=1", {{"h2", "", 443, 2592000}}},
        // Blanks, quoted parameters, case of "ma", unknown parameters.
        {"  h3-29 = \":443\" ;MA=\"60\"; x=\"a;b,c\" , h2=\":8443\";ma=5 ",
         {{"h3-29", "", 443, 60}, {"h2", "", 8443, 5}}},
        {"h2=\"[2001:db8::1]:443\"", {{"h2", "[2001:db8::1]", 443, 86400}}},
        {"h2=\"h:00443\"", {{"h2", "h", 443, 86400}}},
        {"h2=\":443\"; ma=4294967295", {{"h2", "", 443, 4294967295u}}},
        // Invalid alternatives are skipped, the rest kept.
        {"h2=\":0\", h2=\":65536\", h2=\":65535\"", {{"h2", "", 65535, 86400}}},
        {"h2=\":443\"; ma=4294967296, h2=\":1\"", {{"h2", "", 1, 86400}}},
        {"h2=\":443\"; ma=abc", {}},
        {"h2=\":443\"; ma=", {}},
        {"h2=\":443", {}},  // unterminated quote
        {"h2=:443", {}},    // authority not quoted
        {"=\":443\"", {}},  // empty protocol id
        {"h2=\"443\"", {}}, // no colon
        {"h2=\":44a\"", {}},
        {"h2=\":443\"; x=\"open", {}}, // unterminated parameter value
        {"h2=\":443\" junk", {}},
        {"clear, h2=\":443\"", {{"h2", "", 443, 86400}}}, // "clear" in a list is no alternative
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.value), c.alts) << c.value;
}

TEST(ZAltSvcCache, ClearAndLimits) {
    bool clear = false;
    EXPECT_TRUE(Parse(" \tCLEAR \t", &clear).empty());
    EXPECT_TRUE(clear);
    Parse("clear, h2=\":1\"", &clear);
    EXPECT_FALSE(clear);
    Parse("clearly", &clear);
    EXPECT_FALSE(clear);
    std::string twenty;
    for (int i = 1; i <= 20; i++)
        twenty += (i > 1 ? ", " : "") + std::string("h2=\":") + std::to_string(i) + "\"";
    std::vector<Alt> alts = Parse(twenty.c_str());
    ASSERT_EQ(alts.size(), 16u);
    EXPECT_EQ(alts[15].port, 16);
    EXPECT_EQ(Parse(twenty.c_str(), nullptr, 3).size(), 3u);
    ZAltSvcAlternative a[1];
    EXPECT_EQ(ZAltSvcCache::ParseHeader(nullptr, a, 1, &clear), 0);
    EXPECT_EQ(ZAltSvcCache::ParseHeader("h2=\":1\"", a, 0, &clear), 0);
}

TEST(ZAltSvcCache, StoresAndLooksUp) {
    ZAltSvcCache c;
    c.Store("Example.COM", 443, "h3=\":443\", h2=\"Alt.Example.com:8443\"; ma=100", kNow);
    ZString id, host;
    uint16_t port = 0;
    // The later "h2" entry wins over the earlier entry of another protocol.
    ASSERT_TRUE(c.Lookup("example.com", 443, "h2", &id, &host, &port, kNow));
    EXPECT_EQ(Str(id), "h2");
    EXPECT_EQ(Str(host), "alt.example.com");
    EXPECT_EQ(port, 8443);
    // Without a wanted id, or with one nobody offers, the first entry.
    ASSERT_TRUE(c.Lookup("example.com", 443, nullptr, &id, &host, &port, kNow));
    EXPECT_EQ(Str(id), "h3");
    EXPECT_EQ(Str(host), "example.com"); // empty alt host means the origin's
    ASSERT_TRUE(c.Lookup("example.com", 443, "h9", &id, &host, &port, kNow));
    EXPECT_EQ(Str(id), "h3");
    EXPECT_FALSE(c.Lookup("example.com", 80, "h2", &id, &host, &port, kNow));
    // Expired entries are skipped: only h3 (one day) is left after 100 s.
    ASSERT_TRUE(c.Lookup("example.com", 443, "h2", &id, &host, &port, kNow + 100));
    EXPECT_EQ(Str(id), "h3");
    EXPECT_FALSE(c.Lookup("example.com", 443, "h2", &id, &host, &port, kNow + 86400));
    EXPECT_EQ(c.Count(), 2);
}

TEST(ZAltSvcCache, ReplaceClearAndKeep) {
    ZAltSvcCache c;
    c.Store("a.com", 443, "h2=\":1\", h2=\":2\"", kNow);
    c.Store("b.com", 443, "h2=\":3\"", kNow);
    EXPECT_EQ(c.Count(), 3);
    // No valid alternative: the origin keeps its entries.
    c.Store("a.com", 443, "h2=\":443\"; ma=x", kNow);
    EXPECT_EQ(c.Count(), 3);
    // A new list replaces them.
    c.Store("a.com", 443, "h2=\":9\"", kNow);
    EXPECT_EQ(c.Count(), 2);
    uint16_t port = 0;
    ASSERT_TRUE(c.Lookup("a.com", 443, "h2", nullptr, nullptr, &port, kNow));
    EXPECT_EQ(port, 9);
    c.Store("A.COM", 443, "Clear", kNow);
    EXPECT_FALSE(c.Lookup("a.com", 443, "h2", nullptr, nullptr, &port, kNow));
    EXPECT_TRUE(c.Lookup("b.com", 443, "h2", nullptr, nullptr, &port, kNow));
    // Bracketed IPv6 alternatives keep their brackets; hosts are lower-cased.
    c.Store("v6.com", 443, "h2=\"[2001:DB8::1]:8443\"", kNow);
    ZString host;
    ASSERT_TRUE(c.Lookup("v6.com", 443, "h2", nullptr, &host, &port, kNow));
    EXPECT_EQ(Str(host), "[2001:db8::1]");
    c.Store(nullptr, 443, "h2=\":1\"", kNow);
    c.Store("", 443, "h2=\":1\"", kNow);
    c.Store("x.com", 443, nullptr, kNow);
    EXPECT_EQ(c.Count(), 2);
}

TEST(ZAltSvcCache, FullCacheDropsTheEntryThatExpiresFirst) {
    ZAltSvcCache c;
    for (int i = 0; i < ZAltSvcCache::kCapacity; i++) {
        std::string v = "h2=\":1\"; ma=" + std::to_string(1000 + i % 5);
        c.Store(("h" + std::to_string(i) + ".com").c_str(), 443, v.c_str(), kNow);
    }
    ASSERT_EQ(c.Count(), 128);
    c.Store("new.com", 443, "h2=\":1\"", kNow);
    EXPECT_EQ(c.Count(), 128);
    EXPECT_FALSE(c.Lookup("h0.com", 443, "h2", nullptr, nullptr, nullptr, kNow));
    EXPECT_TRUE(c.Lookup("h5.com", 443, "h2", nullptr, nullptr, nullptr, kNow));
    EXPECT_TRUE(c.Lookup("new.com", 443, "h2", nullptr, nullptr, nullptr, kNow));
    // An expiry past the end of time is kept at the largest value.
    c.Store("far.com", 443, "h2=\":1\"; ma=4294967295", UINT64_MAX - 10);
    EXPECT_TRUE(c.Lookup("far.com", 443, "h2", nullptr, nullptr, nullptr, UINT64_MAX - 1));
}

} // namespace
