// The protocol diagnostics: the whole report read back by python3's json,
// the report writer's escaping of hostile transcripts, and what a
// dot-stuffing regression (the test-only switch of the SMTP client) does.
#include "EMProtocolDiagnostics.h"
#include "EMDemoValues.h"
#include "EMDiagnosticsReport.h"
#include "EMJobTestSupport.h"
#include "ZSMTPStuffingSeam.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using emtest::Str;

// Python's parser judges the report first, and its own output, plain ASCII by default, is then
// parsed for the test. A report that Python refuses gives a null value, so callers check is_object
// before they index into it.
nlohmann::json PythonLoads(const std::string& report) {
    int exitCode = -1;
    std::string out = ztest::RunPython(
        "import json, sys\nprint(json.dumps(json.loads(sys.stdin.read())))\n", report, &exitCode);
    EXPECT_EQ(exitCode, 0) << report;
    return exitCode == 0 ? nlohmann::json::parse(out) : nlohmann::json();
}

nlohmann::json RunDiagnostics(const char* accountId) {
    ZString out;
    EMProtocol::RunFullProtocolDiagnosticsJson(out, accountId);
    // Searches the raw text before it is parsed, so the password is looked for in the whole report
    // and not just in the fields the tests read.
    EXPECT_EQ(Str(out).find(kEMDiagnosticsPassword), std::string::npos);
    return PythonLoads(Str(out));
}

TEST(EMProtocolDiagnosticsTest, AllFourChecksPass) {
    // The cast is needed because a braced list in a range-for must have elements of one type, and
    // nullptr alone isn't a const char*.
    for (const char* id : {(const char*)nullptr, "", "acc-vip"}) {
        nlohmann::json r = RunDiagnostics(id);
        ASSERT_TRUE(r.is_object());
        EXPECT_EQ(r["ok"], true) << r.dump(1);
        EXPECT_GE(r["durationMs"].get<int64_t>(), 1);
        ASSERT_EQ(r["checks"].size(), 4u);
        const char* protocols[] = {
            "SASL (RFC 4422 / 4616 / 2195 / 7677)", "SMTP (RFC 5321 ZSMTPClient/Server)",
            "IMAP4rev1 (RFC 3501 ZIMAPClient/Server)", "POP3 (RFC 1939 ZPOP3Client/Server)"};
        for (size_t i = 0; i < 4; i++) {
            const nlohmann::json& c = r["checks"][i];
            EXPECT_EQ(c["protocol"], protocols[i]);
            EXPECT_EQ(c["ok"], true) << c.dump(1);
            EXPECT_FALSE(c["transcript"].get<std::string>().empty()) << protocols[i];
        }
        EXPECT_EQ(r["checks"][0]["summary"],
                  "PLAIN / LOGIN / CRAM-MD5 / SCRAM-SHA-256 / XOAUTH2 全部通过");
    }
}

TEST(EMProtocolDiagnosticsTest, StuffingRegressionFailsOnlyPop3) {
    ZSMTPSetDotStuffingForTest(false);
    nlohmann::json r = RunDiagnostics(nullptr);
    // Back on before the first ASSERT, which could leave the test early. The switch belongs to no
    // object, so later tests in the process would run without stuffing.
    ZSMTPSetDotStuffingForTest(true);
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["checks"][0]["ok"], true);
    EXPECT_EQ(r["checks"][1]["ok"], true);
    EXPECT_EQ(r["checks"][2]["ok"], true); // the subject still arrives
    // If the sender doesn't double a leading dot, the receiver drops it or takes a lone dot for
    // the end of the message. The POP3 check is the one that notices.
    EXPECT_EQ(r["checks"][3]["ok"], false) << r["checks"][3].dump(1);
}

TEST(EMProtocolDiagnosticsTest, ReportEscapesEveryText) {
    const std::string hostile[] = {"C: \"quoted\" \\ back\\slash\r\nS: line\n",
                                   "tab\there\x01\x1f end", "多字节 ✓ </script>", ""};
    EMDiagnosticCheck checks[4];
    for (int i = 0; i < 4; i++) {
        checks[i].ok = i != 2;
        // Summaries are shifted by one against the transcripts, so check 3 has hostile[3] as its
        // transcript and hostile[0] as its summary. The texts thus pass through both fields.
        checks[i].summary =
            ZString::FromData(hostile[(i + 1) % 4].data(), int32_t(hostile[(i + 1) % 4].size()));
        checks[i].transcript = ZString::FromData(hostile[i].data(), int32_t(hostile[i].size()));
    }
    ZString out;
    EMWriteDiagnosticsReport(out, 0, checks);
    nlohmann::json r = PythonLoads(Str(out));
    ASSERT_TRUE(r.is_object()) << Str(out);
    // A single failed check, here number 2, makes the whole report fail.
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["durationMs"], 1); // never 0
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(r["checks"][i]["transcript"], hostile[i]) << i;
        EXPECT_EQ(r["checks"][i]["ok"], i != 2);
        if (i) {
            EXPECT_EQ(r["checks"][i]["summary"], hostile[(i + 1) % 4]);
        }
    }
}

} // namespace
