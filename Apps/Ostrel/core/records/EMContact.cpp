/*
 * Copies or swaps whole contacts; a swap leaves the target's former fields in the source.
 */
#include "EMContact.h"

#include <utility>

EMContact& EMContact::Assign(EMContact& target, const EMContact& source) {
    target = source;
    return target;
}

EMContact& EMContact::MoveAssign(EMContact& target, EMContact& source) {
    std::swap(target, source);
    return target;
}
