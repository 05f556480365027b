// An address-book contact.
#pragma once

#include <cstdint>

#include "ZString.h"

struct EMContact {
    ZString id; // "ct-" and a number
    ZString name;
    ZString email;
    ZString company;
    ZString department;
    ZString title;
    ZString phone;
    ZString groupName;
    bool isVip = false;
    bool isWhitelisted = false; // always trusted by the spam score
    bool isBlacklisted = false; // always treated as spam
    ZString avatarColor;
    ZString notes;
    int32_t interactionCount = 0;
    int64_t lastInteractionSec = 0;

    static EMContact& Assign(EMContact& target, const EMContact& source);
    // Exchanges the records.
    static EMContact& MoveAssign(EMContact& target, EMContact& source);
};
