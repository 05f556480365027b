// Whether an address is the user's own: that of one of the stored accounts,
// as EMSameAddress compares them (blanks around aside, ASCII case ignored).
#pragma once

#include "ZString.h"

bool EMIsOwnAddress(const ZString& address);
