#include "EMAttachment.h"

#include <utility>

EMAttachment& EMAttachment::Assign(EMAttachment& target, const EMAttachment& source) {
    target = source;
    return target;
}

EMAttachment& EMAttachment::MoveAssign(EMAttachment& target, EMAttachment& source) {
    std::swap(target, source);
    return target;
}
