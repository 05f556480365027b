// The test programs' main. A suite whose set-up failed would have its tests
// reported as skipped, which CTest counts as skipped rather than failed; the
// program ends with a failure instead when the first of those tests starts.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

class SuiteSetUpCheck : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override {
        const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
        if (suite == nullptr || !suite->ad_hoc_test_result().Failed()) return;
        fprintf(stderr, "[  FAILED  ] %s: the suite's set-up failed, so %s cannot run\n",
                suite->name(), test.name());
        fflush(stdout);
        fflush(stderr);
        _exit(1);
    }
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new SuiteSetUpCheck);
    return RUN_ALL_TESTS();
}
