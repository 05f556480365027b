// The result record of one network job (connection test, sync or send).
#pragma once

#include <cstdint>

#include "ZString.h"

struct EMProtoTrace {
    ZString id; // "tr-smtp-", "tr-imap-", "tr-pop3-" or "tr-net-" and a number
    int64_t timestampSec = 0;
    ZString accountId;
    ZString protocol;
    ZString host;
    uint16_t port = 0;
    ZString security; // "SSL/TLS", "STARTTLS" or "PLAIN"
    bool ok = false;
    int64_t durationMs = 0;
    ZString summary;
    ZString transcript; // client, server and proxy lines, secrets masked

    static EMProtoTrace& Assign(EMProtoTrace& target, const EMProtoTrace& source);
    // Exchanges the records.
    static EMProtoTrace& MoveAssign(EMProtoTrace& target, EMProtoTrace& source);
};
