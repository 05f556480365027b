// Threads: two messages belong to one thread when they share a non-empty
// threadId or the thread key of their subjects (EMMime::NormalizeSubject).
// The key is computed once per subject and kept in the record.
#pragma once

#include "EMMessage.h"
#include "ZString.h"

// The record's thread key, never empty ("(No Subject)" for none).
const ZString& EMThreadKeyOf(EMMessage& message);

// `m` belongs to the thread whose representative has this threadId and key.
bool EMInThread(EMMessage& m, const ZString& threadId, const ZString& key);
