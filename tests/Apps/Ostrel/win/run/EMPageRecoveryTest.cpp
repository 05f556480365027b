// When the page's process ends: loaded again, unless it ended already less
// than a minute before; then the user is asked, and another try starts the
// count over.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "EMPageRecovery.h"

namespace {

TEST(EMPageRecovery, ASecondEndWithinAMinuteAsks) {
    struct Case {
        std::vector<uint64_t> ends;
        std::vector<EMPageRecovery::Action> want;
    };
    const auto reload = EMPageRecovery::kReload, ask = EMPageRecovery::kAsk;
    const Case cases[] = {
        {{5000}, {reload}},
        {{5000, 64999}, {reload, ask}},
        {{5000, 65000}, {reload, reload}},
        {{5000, 70000, 80000}, {reload, reload, ask}},
        {{0, 1}, {reload, ask}},
    };
    for (const Case& c : cases) {
        EMPageRecovery recovery;
        for (size_t i = 0; i < c.ends.size(); ++i)
            EXPECT_EQ(recovery.Note(c.ends[i]), c.want[i]) << "end " << i << " at " << c.ends[i];
    }
}

TEST(EMPageRecovery, AnotherTryStartsOver) {
    EMPageRecovery recovery;
    EXPECT_EQ(recovery.Note(1000), EMPageRecovery::kReload);
    EXPECT_EQ(recovery.Note(2000), EMPageRecovery::kAsk);
    recovery.Reset();
    EXPECT_EQ(recovery.Note(3000), EMPageRecovery::kReload);
    EXPECT_EQ(recovery.Note(4000), EMPageRecovery::kAsk);
}

} // namespace
