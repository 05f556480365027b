/*
 * Swaps whole compose records, so the source keeps the target's former contents.
 */
#include "EMCompose.h"

#include <utility>

EMCompose& EMCompose::MoveAssign(EMCompose& target, EMCompose& source) {
    std::swap(target, source);
    return target;
}
