/*
 * Runs the table of checks in order inside one temporary workspace and returns the failure count,
 * so 0 means all passed.
 */
#include "EMSelfTest.h"

#include "EMBridge.h"
#include "EMSelfTestFolder.h"
#include "ZFileSystem.h"
#include "ZLog.h"

int EMBridge::RunSelfTest(const char* reportPath) {
    ZString workspace = ZCreateSelfTestWorkspace("ostrel");
    // Nothing has run yet, so this path writes no report.
    if (workspace.Length() == 0) return 1;
    int32_t count = 0, passed = 0, failed = 0;
    const EMSelfTestCheck* checks = EMSelfTestChecks(&count);
    ZString report;
    for (int32_t i = 0; i < count; ++i) {
        bool ok = checks[i].run(workspace);
        report.AppendCString(ok ? "[PASS] " : "[FAIL] ");
        report.AppendCString(checks[i].text);
        report.AppendChar('\n');
        // The conditional picks which counter to increment.
        ++(ok ? passed : failed);
    }
    // The bridge stops before its data root is deleted, not after.
    EMBridge::Shutdown();
    ZRemoveSelfTestWorkspace();
    ZString summary;
    ZString::Format(summary, "SUMMARY: passed=%d failed=%d\n", passed, failed);
    report.Append(summary);
    if (reportPath != nullptr && reportPath[0] != 0)
        ZFileSystem::WriteAtomicString(ZString::FromCString(reportPath), report);
    ZLog::Write(2, "ZTest", "EMBridge", 2102, "%s", report.CStr());
    return failed;
}
