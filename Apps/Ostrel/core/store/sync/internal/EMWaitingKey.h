// The uid text of an inbox message a UIDVALIDITY reset left waiting for a
// UID: "imap-lost-" and its old UID; once its file was read, then "-", the
// file's size and "-" and its digest (32 hex digits).
#pragma once

#include <cstdint>

#include "ZString.h"

void EMWaitingKey(ZString& out, uint32_t oldUid);
