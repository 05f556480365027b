// Seams for the resolver's tests: the system lookup and the clock of the
// cache. Set them before the first lookup of a test; null restores the real
// one.
#pragma once

#include <cstdint>

#include "ZSocketAddress.h"

using ZResolverLookupFn = ZSocketAddressList* (*)(const char* host);
using ZResolverClockFn = uint64_t (*)();

void ZResolverSetLookupForTest(ZResolverLookupFn lookup);
void ZResolverSetClockForTest(ZResolverClockFn clock);
