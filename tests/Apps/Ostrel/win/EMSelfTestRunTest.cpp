// "--selftest" as a user runs it: every check passes, the report ends
// with the summary, the exit code counts failures, no workspace is left,
// and the run is clean under valgrind's memcheck.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unistd.h>

#include "ZTestSupport.h"
#include "ZTestTempFolder.h"

namespace {

struct SelfTestRun {
    ztest::TempFolder temp{"ostrel-selftest"};
    std::string folder = temp.Path();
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

// Each check's line, in order: the demo checks reach the protocol engines
// and the store's files, so a line names what it proved.
const char* const kCheckStarts[] = {
    "EMStore::Init ",
    "ProvisionDemoWorkspace provisions 3 test accounts",
    "EMMime::EncodeRfc2047 ",
    "EMProtocol::RunFullProtocolDiagnosticsJson ",
    "EMStore::QueryMessagesJson ",
    "EMStore::SendComposedMail with separateSend=true ",
    "EMStore::QuickReplyMail ",
    "EMStore::UpdateMessageStickyNote ",
    "EMStore::ExportMessageToEml ",
    "EMStore::ImportEmlToFolder ",
    "EMStore::SaveAttachmentToFile ",
    "EMStore::SyncAccountNow ",
    "EMMime::ExportContactsVCard ",
};

TEST(EMSelfTestRun, AllChecksPassAndNothingIsLeft) {
    SelfTestRun run;
    std::string out, report;
    EXPECT_EQ(run.Program("", "--selftest r.txt", &out), 0) << out;
    ASSERT_TRUE(ztest::ReadFile(run.folder + "/r.txt", &report)) << out;
    std::istringstream lines(report);
    std::string line;
    for (const char* start : kCheckStarts) {
        ASSERT_TRUE(std::getline(lines, line)) << report;
        EXPECT_EQ(line.rfind(std::string("[PASS] ") + start, 0), 0u) << line;
    }
    ASSERT_TRUE(std::getline(lines, line)) << report;
    EXPECT_EQ(line, "SUMMARY: passed=13 failed=0");
    EXPECT_FALSE(std::getline(lines, line)) << line;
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

// A sanitizer build checks the program itself; valgrind cannot run it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr char kChecker[] = "";
#else
constexpr char kChecker[] = "valgrind -q --error-exitcode=99 --track-fds=no";
#endif

TEST(EMSelfTestRun, CleanUnderValgrind) {
    SelfTestRun run;
    std::string out;
    int code = run.Program(kChecker, "--selftest v.txt", &out);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(run.Leftovers(), "");
}

} // namespace
