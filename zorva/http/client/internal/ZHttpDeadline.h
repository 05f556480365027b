// The request's deadline in the client's terms: its time-outs are signed
// milliseconds, 0 or less for none.
#pragma once

#include <cstdint>

#include "ZNetDeadline.h"

// The deadline timeoutMs from now.
ZNetDeadline ZHttpDeadline(int32_t timeoutMs);
// What is left of it as the time-out of the next hop or attempt (0 without
// a deadline); false once it has passed.
bool ZHttpTimeLeft(const ZNetDeadline& deadline, int32_t* timeoutMs);
