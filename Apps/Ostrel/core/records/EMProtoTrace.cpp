/*
 * Copies or swaps whole job results; after a swap the source holds the target's former record.
 */
#include "EMProtoTrace.h"

#include <utility>

EMProtoTrace& EMProtoTrace::Assign(EMProtoTrace& target, const EMProtoTrace& source) {
    target = source;
    return target;
}

EMProtoTrace& EMProtoTrace::MoveAssign(EMProtoTrace& target, EMProtoTrace& source) {
    std::swap(target, source);
    return target;
}
