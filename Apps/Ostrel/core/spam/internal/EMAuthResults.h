// The SPF, DKIM and DMARC results that receiving servers recorded in the
// "Authentication-Results" header fields of a message. Only those fields
// count: words elsewhere in the headers are the sender's and prove nothing.
// Servers prepend their field, so for each method the topmost field that
// reports it wins over any (possibly forged) field below it.
#pragma once

#include <cstdint>

// Bits of the result words seen for one method; 0 when none was reported.
enum EMAuthResultBits : uint32_t {
    kEMAuthPass = 1u << 0,
    kEMAuthFail = 1u << 1,
    kEMAuthSoftFail = 1u << 2,
    kEMAuthNone = 1u << 3,
    kEMAuthQuarantine = 1u << 4,
    kEMAuthOther = 1u << 5, // neutral, temperror, permerror, policy ...
};

struct EMAuthResults {
    uint32_t spf = 0;
    uint32_t dkim = 0;
    uint32_t dmarc = 0;
};

// Reads the header block (up to its first empty line); folded lines and
// comments are handled. Never fails: unreadable parts report nothing.
EMAuthResults EMReadAuthResults(const char* rawHeaders, int32_t length);
