// Threads record breadcrumbs while reports are written: every listed entry
// is whole (its fields agree with each other) and numbers rise.
#include "CrashTestSupport.h"
#include "RZCrash.h"
#include "ZPath.h"
#include "ZThread.h"

#include <gtest/gtest.h>

#include "CrashRegex.h"
#include <atomic>
#include <string>

namespace {

// Tells the recording threads to finish; it stays false until the last report has been read back.
std::atomic<bool> gStop{false};

// Repeats the thread number and the step in separate fields, so an entry pieced together from two
// writes shows up as a mismatch: thread 2 at step 7 records "t2", "step 7" and "d2-7".
int64_t ThreadsRecord(void* arg) {
    int k = int(reinterpret_cast<intptr_t>(arg));
    std::string category = "t" + std::to_string(k);
    for (int n = 0; !gStop.load(); ++n) {
        std::string text = "step " + std::to_string(n);
        std::string detail = "d" + std::to_string(k) + "-" + std::to_string(n);
        RZCrash::AddBreadcrumb(category.c_str(), text.c_str(), detail.c_str());
    }
    return 0;
}

TEST(RZCrashThreads, RecordingWhileReportsAreWritten) {
    crashtest::TempDir dir;
    ZPath::SetDataDirOverride(dir.path.c_str());
    RZCrash::Install("Ostrel", "Ostrel");
    uint32_t ids[4] = {};
    for (intptr_t k = 0; k < 4; ++k)
        ASSERT_TRUE(ZThread::Start(ThreadsRecord, reinterpret_cast<void*>(k), &ids[k]));

    // Groups 2 and 4 both hold the thread number, groups 3 and 5 the step; group 1 is the entry's
    // own number.
    std::regex crumb("  \\[#(\\d+) \\+\\d+ms tid=\\d+\\] \\[t(\\d)\\] step (\\d+): d(\\d)-(\\d+)");
    int listed = 0;
    for (int round = 0; round < 30; ++round) {
        RZCrash::WriteReport(nullptr, nullptr, true);
        // Starts again for each report, since successive reports may list the same entries.
        long long last = 0;
        for (const std::string& line :
             crashtest::ReadLines(dir.path + "/Ostrel/diagnostic_latest.log")) {
            // Entries marked [init] do not come from these threads and would not fit the pattern.
            if (line.rfind("  [#", 0) != 0 || line.find("[init]") != std::string::npos) continue;
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, crumb)) << line;
            EXPECT_EQ(m[2], m[4]) << line;
            EXPECT_EQ(m[3], m[5]) << line;
            long long number = std::stoll(m[1]);
            // Gaps between numbers are accepted; a repeat or a step back is not.
            EXPECT_GT(number, last) << line;
            last = number;
            ++listed;
        }
    }
    gStop.store(true);
    for (uint32_t id : ids)
        ZThread::Join(id, -1);
    // Without this the test would pass even if no report listed a recorded step.
    EXPECT_GT(listed, 0);
    ZPath::SetDataDirOverride(nullptr);
}

} // namespace
