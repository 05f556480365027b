// Local host names that count as secure origins for cookies.
#pragma once

#include "ZString.h"

// "localhost", "127.0.0.1", "::1" or "[::1]" (the host already lower-cased).
bool ZCookieIsLocalHost(const ZString& host);
