/*
 * Checks that a breadcrumb goes to the sink set at that moment and is dropped while the sink is
 * null. The test sink appends to a shared list, compared once at the end, so order counts as well
 * as content.
 */
#include "ZBreadcrumb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gSeen;

void BreadcrumbRecord(const char* category, const char* text, const char* detail) {
    // Null fields are recorded as "-".
    gSeen.push_back(std::string(category ? category : "-") + "|" + (text ? text : "-") + "|" +
                    (detail ? detail : "-"));
}

TEST(ZBreadcrumb, EmitReachesOnlyTheInstalledSink) {
    gSeen.clear();
    ZSetBreadcrumbSink(nullptr);
    ZEmitBreadcrumb("bridge", "em.lost", nullptr);
    ZSetBreadcrumbSink(BreadcrumbRecord);
    ZEmitBreadcrumb("bridge", "em.messageDetail", nullptr);
    ZEmitBreadcrumb(nullptr, "x", "d");
    ZSetBreadcrumbSink(nullptr);
    ZEmitBreadcrumb("bridge", "em.lostToo", nullptr);
    EXPECT_EQ((std::vector<std::string>{"bridge|em.messageDetail|-", "-|x|d"}), gSeen);
}

} // namespace
