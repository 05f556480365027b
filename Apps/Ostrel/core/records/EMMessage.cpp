/*
 * Copies and swaps messages, and builds the shared "PASS" text once, on the first call, for new
 * records' statuses.
 */
#include "EMMessage.h"

#include <utility>

const ZString& EMAuthPassText() {
    static const ZString pass = ZString::FromCString("PASS");
    return pass;
}

EMMessage& EMMessage::Assign(EMMessage& target, const EMMessage& source) {
    target = source;
    return target;
}

EMMessage& EMMessage::MoveAssign(EMMessage& target, EMMessage& source) {
    std::swap(target, source);
    return target;
}
