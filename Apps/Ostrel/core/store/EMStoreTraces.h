// The protocol trace log: the last 128 results of network jobs, in memory
// only (every reset empties it).
#pragma once

#include "EMProtoTrace.h"
#include "ZString.h"

namespace EMStore {

// Appends a copy; at 128 entries the oldest is dropped first. Does not save.
void AppendProtoTrace(const EMProtoTrace& trace);
// A JSON array of every entry, newest first: "id", "timestampSec",
// "accountId", "protocol", "host", "port", "security", "ok", "durationMs",
// "summary", "transcript".
void GetProtoTracesJson(ZString& out);
void ClearProtoTraces(bool releaseStorage);

} // namespace EMStore
