// The demo workspace: three demo accounts with seeded mail, folders, tags,
// contacts, signatures, stationery, events and rules, served without any
// network by the in-process servers.
#pragma once

#include <cstdint>

namespace EMStore {

// Puts the demo workspace into the store beside the user's records: every
// demo record has a fixed id and replaces an earlier one with that id, so
// provisioning twice leaves one copy, and no user record, file or id is
// touched (the id counter only goes up). The system folders take their
// demo English names. Does not save. Always true.
bool ProvisionDemoWorkspace();
// The same with the clock reading nowUnix.
bool ProvisionDemoWorkspaceAt(int64_t nowUnix);

} // namespace EMStore
