#include "EMEvent.h"

#include <utility>

EMEvent& EMEvent::Assign(EMEvent& target, const EMEvent& source) {
    target = source;
    return target;
}

EMEvent& EMEvent::MoveAssign(EMEvent& target, EMEvent& source) {
    std::swap(target, source);
    return target;
}
