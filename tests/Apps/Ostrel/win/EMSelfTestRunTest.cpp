// "--selftest" as a user runs it: every check passes, the report ends
// with the summary, the exit code counts failures, no workspace is left,
// and the run is clean under valgrind's memcheck.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unistd.h>

#include "ZTestSupport.h"

namespace {

struct SelfTestRun {
    std::string folder;
    SelfTestRun() {
        char pattern[] = "/tmp/ostrel-selftest-XXXXXX";
        folder = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~SelfTestRun() { Shell("rm -rf '" + folder + "'"); }
    int Shell(const std::string& command, std::string* out = nullptr) const {
        int code = -1;
        std::string text = ztest::RunCommand(command, "", &code);
        if (out != nullptr) *out = text;
        return code;
    }
    // The program with TMPDIR and the data folders inside the run folder.
    int Program(const std::string& prefix, const std::string& args, std::string* out) const {
        return Shell("cd '" + folder + "' && TMPDIR='" + folder + "' XDG_DATA_HOME='" + folder +
                         "/data' XDG_CONFIG_HOME='" + folder + "/config' " + prefix +
                         " '" OSTREL_PROGRAM "' " + args + " 2>&1",
                     out);
    }
    std::string Leftovers() const {
        std::string out;
        Shell("ls -a '" + folder + "' | grep selftest_ || true", &out);
        return out;
    }
};

TEST(EMSelfTestRun, AllChecksPassAndNothingIsLeft) {
    SelfTestRun run;
    std::string out, report;
    EXPECT_EQ(run.Program("", "--selftest r.txt", &out), 0) << out;
    ASSERT_TRUE(ztest::ReadFile(run.folder + "/r.txt", &report)) << out;
    std::istringstream lines(report);
    std::string line, last;
    int passes = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("SUMMARY: ", 0) == 0) {
            last = line;
            continue;
        }
        EXPECT_EQ(line.rfind("[PASS] ", 0), 0u) << line;
        ++passes;
    }
    EXPECT_GE(passes, 2);
    EXPECT_EQ(last, "SUMMARY: passed=" + std::to_string(passes) + " failed=0");
    EXPECT_NE(out.find("[PASS] "), std::string::npos) << out; // the report is logged too
    EXPECT_EQ(run.Leftovers(), "");
}

TEST(EMSelfTestRun, EmptyReportNameWritesNoFileButLogs) {
    SelfTestRun run;
    std::string out, files;
    EXPECT_EQ(run.Program("", "--selftest=", &out), 0) << out;
    EXPECT_NE(out.find("SUMMARY: "), std::string::npos) << out;
    run.Shell("ls '" + run.folder + "'", &files);
    EXPECT_EQ(files.find(".txt"), std::string::npos) << files;
}

TEST(EMSelfTestRun, CleanUnderValgrind) {
    SelfTestRun run;
    std::string out;
    int code =
        run.Program("valgrind -q --error-exitcode=99 --track-fds=no", "--selftest v.txt", &out);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(run.Leftovers(), "");
}

} // namespace
