// The breadcrumb ring: what one call stores, redaction, cuts, and which
// entries a report lists.
#include "CrashTestSupport.h"
#include "RZCrash.h"
#include "RZCrashState.h"
#include "ZPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kRedacted[] = "{...<sensitive-fields-redacted>...}";

struct Stored {
    std::string category, text, detail, summary;
};

// The entry last recorded, straight from the ring.
Stored Last() {
    // Entries are numbered from 1, so the count is also the number of the newest entry, and its
    // slot is (count - 1) % kRZCrashRingSize.
    int32_t count = gRZCrash.breadcrumbCount.load();
    RZCrashBreadcrumbCopy copy{};
    EXPECT_TRUE(RZCrashReadBreadcrumb(count, &copy));
    const RZCrashBreadcrumb& e = gRZCrash.ring[(count - 1) % kRZCrashRingSize];
    // The ring keeps its texts as 8-byte words that are loaded one at a time, so they are copied
    // into a plain buffer before being read as characters. kSummary counts words; times 8 it is
    // the byte offset of the summary.
    char words[RZCrashBreadcrumb::kWords * 8];
    for (int i = 0; i < RZCrashBreadcrumb::kWords; ++i) {
        uint64_t w = e.texts[i].load();
        memcpy(words + i * 8, &w, 8);
    }
    return {copy.category, copy.text, copy.detail, words + RZCrashBreadcrumb::kSummary * 8};
}

TEST(RZCrashBreadcrumb, WhatOneCallStores) {
    // The expected values are category, text, detail and summary. A null or empty category becomes
    // "app". The summary is the text alone, or "text: detail" when there is a detail, and it is
    // built from the redacted forms. In the last row the category is cut to 23 characters, and CR
    // and LF each become one space, so "\r\n" leaves two.
    struct Case {
        const char *category, *text, *detail;
        Stored expect;
    } cases[] = {
        {"bridge",
         "em.messageDetail",
         nullptr,
         {"bridge", "em.messageDetail", "", "em.messageDetail"}},
        {nullptr, "x", "", {"app", "x", "", "x"}},
        {"", "x", "d", {"app", "x", "d", "x: d"}},
        {"bridge", "em.setPassword", nullptr, {"bridge", kRedacted, "", kRedacted}},
        {"http",
         "GET /sync",
         "Authorization: Basic dXNlcg==",
         {"http", "GET /sync", kRedacted, std::string("GET /sync: ") + kRedacted}},
        // Any text that merely contains a name is redacted.
        {"bridge", "em.shoppingList", nullptr, {"bridge", kRedacted, "", kRedacted}},
        {"bridge", "PASSWORD", nullptr, {"bridge", kRedacted, "", kRedacted}},
        {"json", "{\"KEY\":1}", nullptr, {"json", kRedacted, "", kRedacted}},
        // Only the quoted word counts, and only ASCII letters are folded.
        {"bridge", "em.monkey", nullptr, {"bridge", "em.monkey", "", "em.monkey"}},
        {"bridge", "\xef\xbc\xb0IN", nullptr, {"bridge", "\xef\xbc\xb0IN", "", "\xef\xbc\xb0IN"}},
        {"abcdefghijklmnopqrstuvwxyz0123",
         "line\r\nbreak",
         "a\nb",
         {"abcdefghijklmnopqrstuvw", "line  break", "a b", "line  break: a b"}},
    };
    for (const Case& c : cases) {
        int32_t before = gRZCrash.breadcrumbCount.load();
        RZCrash::AddBreadcrumb(c.category, c.text, c.detail);
        // Stops the test here, since Last would otherwise compare an older entry.
        ASSERT_EQ(before + 1, gRZCrash.breadcrumbCount.load()) << c.text;
        Stored s = Last();
        EXPECT_EQ(c.expect.category, s.category) << c.text;
        EXPECT_EQ(c.expect.text, s.text) << c.text;
        EXPECT_EQ(c.expect.detail, s.detail) << c.text;
        EXPECT_EQ(c.expect.summary, s.summary) << c.text;
    }
}

// A detail doesn't make up for a missing text: the call leaves the count, and so the ring
// position, as it was.
TEST(RZCrashBreadcrumb, EmptyOrNullTextRecordsNothing) {
    int32_t before = gRZCrash.breadcrumbCount.load();
    RZCrash::AddBreadcrumb("bridge", nullptr, "detail");
    RZCrash::AddBreadcrumb("bridge", "", "detail");
    EXPECT_EQ(before, gRZCrash.breadcrumbCount.load());
}

TEST(RZCrashBreadcrumb, FieldsAreCutToTheirWidthOnCharacterBoundaries) {
    std::string text(100, 't'), detail(300, 'd');
    RZCrash::AddBreadcrumb("c", text.c_str(), detail.c_str());
    Stored s = Last();
    EXPECT_EQ(std::string(63, 't'), s.text);
    EXPECT_EQ(std::string(159, 'd'), s.detail);
    // The summary is cut separately, at 127 bytes: 63 of text, 2 for ": " and the first 62 of the
    // detail.
    EXPECT_EQ(std::string(63, 't') + ": " + std::string(62, 'd'), s.summary);
    // A three-byte character that would not fit whole is dropped.
    std::string wide = std::string(62, 'a') + "\xe9\x82\xae";
    // 62 letters plus a three-byte character make 65 bytes, over the limit of 63. Cutting at byte
    // 63 would split the character, so 62 bytes remain.
    RZCrash::AddBreadcrumb("c", wide.c_str(), nullptr);
    EXPECT_EQ(std::string(62, 'a'), Last().text);
}

// Writes a diagnostic report and returns the lines between the breadcrumb heading and the next
// blank line. The result is empty if the heading is missing, which the callers see as a mismatch.
std::vector<std::string> ReportedBreadcrumbs(const std::string& dataDir) {
    RZCrash::WriteReport(nullptr, "check", true);
    std::vector<std::string> lines =
        crashtest::ReadLines(dataDir + "/Ostrel/diagnostic_latest.log");
    std::vector<std::string> crumbs;
    bool in = false;
    for (const std::string& l : lines) {
        if (l == "Breadcrumbs (recent actions before crash):") {
            in = true;
        } else if (in && l.empty()) {
            break;
        } else if (in) {
            crumbs.push_back(l);
        }
    }
    return crumbs;
}

TEST(RZCrashBreadcrumb, ReportListsTheLast32OldestFirst) {
    crashtest::TempDir dir;
    ZPath::SetDataDirOverride(dir.path.c_str());
    RZCrash::Install("Ostrel", "Ostrel");
    gRZCrash.breadcrumbCount.store(0); // as if Install had recorded nothing
    // An empty ring still gets a placeholder line, so the section is not left blank.
    EXPECT_EQ(std::vector<std::string>{"  <none>"}, ReportedBreadcrumbs(dir.path));

    for (int i = 1; i <= 40; ++i)
        RZCrash::AddBreadcrumb("n", ("step " + std::to_string(i)).c_str(), nullptr);
    std::vector<std::string> crumbs = ReportedBreadcrumbs(dir.path);
    // 40 entries with room for 32 in the report leave numbers 9 to 40, so entry i is expected at
    // index i - 9.
    ASSERT_EQ(32u, crumbs.size());
    for (int i = 9; i <= 40; ++i) {
        std::string prefix = "  [#" + std::to_string(i) + " +";
        const std::string& line = crumbs[size_t(i - 9)];
        // rfind with position 0 can match only at the start, so this is a "starts with" test. The
        // elapsed time and thread id that follow vary between runs and are not compared.
        EXPECT_EQ(0u, line.rfind(prefix, 0)) << line;
        std::string tail = "] [n] step " + std::to_string(i);
        EXPECT_EQ(line.size() - tail.size(), line.rfind(tail)) << line;
    }
    // Cleared before dir is destroyed, so that later tests don't resolve paths into a removed
    // folder.
    ZPath::SetDataDirOverride(nullptr);
}

} // namespace
