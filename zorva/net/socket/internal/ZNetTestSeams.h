// Seams for tests: what the machine's routes would say.
#pragma once

#include <cstdint>

// Makes ZNetHasIpv6Route answer `answer` (0 false, 1 true); -1 restores the
// real probe.
void ZNetSetIpv6RouteOverride(int32_t answer);
