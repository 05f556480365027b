// The calling thread's last error of this layer, written where a call fails.
#pragma once

#include "ZNetError.h"

void ZNetSetLastError(ZNetError error);
