// Provisioning the demo workspace beside the user's records.
#include "EMDemoParts.h"
#include "EMStore.h"
#include "EMStoreDemo.h"
#include "ZTime.h"

namespace {

// The base time of every demo time: nowUnix, or 1762500000 for a clock
// that reads before 1700000000.
int64_t DemoBaseTime(int64_t nowUnix) {
    return nowUnix < 1700000000 ? 1762500000 : nowUnix;
}

} // namespace

namespace EMStore {

bool ProvisionDemoWorkspace() {
    return ProvisionDemoWorkspaceAt(ZTime::NowUnix());
}

bool ProvisionDemoWorkspaceAt(int64_t nowUnix) {
    int64_t base = DemoBaseTime(nowUnix);
    EMDemoAccounts(base);
    EMDemoFolders();
    EMDemoTags();
    EMDemoContacts(base);
    EMDemoSignatures();
    EMDemoTemplates();
    EMDemoEvents(base);
    EMDemoRules();
    EMDemoMessages(base); // after the events: the invitation is built from one
    EMDemoTrace(base);
    RecountFolders();
    return true;
}

} // namespace EMStore
