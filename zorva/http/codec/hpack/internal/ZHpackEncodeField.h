// The encoder's per-field step without the room checks, for whole blocks
// whose buffer was sized for the worst case up front.
#pragma once

#include "ZHpackEncode.h"

// As ZHpackEncodeHeader with room assured and no size update owed.
void ZHpackEncodeFieldUnchecked(ZHpackTable* table, const ZString& name, const ZString& value,
                                bool mayIndex, ZHpackOut* out);
