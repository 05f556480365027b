// One HTTP/2 header field as the session and the HTTP client exchange it.
#pragma once

#include "ZString.h"

struct ZHttp2Header {
    ZString name;
    ZString value;
    // Sending: sensitive, never added to the encoder table. Receiving: the
    // field arrived as a never-indexed literal.
    bool flag = false;
};
