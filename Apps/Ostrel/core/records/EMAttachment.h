// One attachment slot of a message or compose record. A slot is in use when
// its index is below the owner's attachment count; the rest keep defaults.
#pragma once

#include <cstdint>

#include "ZString.h"

struct EMAttachment {
    ZString id;       // "att-" and a number, set by the message reader
    ZString fileName; // as shown and as written into the MIME headers
    ZString mimeType;
    ZString contentId; // without angle brackets; empty unless inline
    bool isInline = false;
    uint64_t sizeBytes = 0; // decoded content
    ZString sha256;         // 64 lower-case hex digits
    ZString localPath;      // file holding the content (compose: the picked file)
    ZString dataBase64;     // the content itself, when held in memory

    static EMAttachment& Assign(EMAttachment& target, const EMAttachment& source);
    // Exchanges the records: every string handle changes sides, none is copied.
    static EMAttachment& MoveAssign(EMAttachment& target, EMAttachment& source);
};

// Slots per message and per compose record.
inline constexpr int32_t kEMMaxAttachments = 16;
