// The header fields the message and entity readers look up (From, To, Cc,
// Bcc, Reply-To, Subject, Date, Message-ID, In-Reply-To, References,
// X-Priority, Disposition-Notification-To, MIME-Version and the four
// Content-* fields of an entity). A header block keeps the first line of
// each wherever it stands.
#pragma once

#include <cstdint>

#include "EMMimeReader.h"

// Its index (below 32) for the field named name[0, length), ASCII case
// ignored; -1 for any other field.
int32_t EMReadField(const char* name, int32_t length);

// Makes room in a full array for a read field: the last pair the lookup
// never takes (another field, or a read field named again) goes and the
// pairs after it move up, so the pairs keep the order of the block. False
// when every pair is the first of a read field.
bool EMDropLastUnread(EMHeaderPair* pairs, int32_t* count);
