/*
 * Starts the test program again with a filter that selects just the running test, adding the
 * caller's environment entries and a marker variable. InRerun reads that marker, so the child runs
 * the test's body instead of starting another process.
 */
#include "ZTestRerun.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "ZTestSupport.h"

namespace ztest {

namespace {

constexpr const char* kRerunMarker = "ZTEST_RERUN";

} // namespace

bool InRerun() {
    const char* value = getenv(kRerunMarker);
    return value && value[0] == '1';
}

int RerunCurrentTest(const std::vector<std::string>& env, std::string* output) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    // There is no current test outside a running one, for example in a global set-up.
    if (!test || n <= 0) {
        *output = "cannot name the running test";
        return -1;
    }
    self[n] = 0;
    std::string command = std::string("env ") + kRerunMarker + "=1";
    for (const std::string& entry : env) {
        // Each entry goes to the shell in single quotes, which keep spaces and $ as they are: A=b
        // c becomes 'A=b c'. A quote inside would end that early, so it is refused.
        if (entry.find('\'') != std::string::npos) {
            *output = "a quote in " + entry;
            return -1;
        }
        command += " '" + entry + "'";
    }
    command += std::string(" '") + self + "' --gtest_filter=" + test->test_suite_name() + "." +
               test->name() + " 2>&1";
    int code = -1;
    *output = RunCommand(command, "", &code);
    // A filter that matched nothing also exits 0.
    if (code == 0 && output->find("[  PASSED  ] 1 test.") == std::string::npos) return -1;
    return code;
}

} // namespace ztest
