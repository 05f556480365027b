/*
 * Builds a message's 16 attachment slots on the first write, in raw memory from ZMalloc, and runs
 * their destructors by hand before ZFree. A null m_slots stands for 16 default attachments, so
 * reads and copies need no allocation.
 */
#include "EMAttachment.h"

#include "ZAlloc.h"

#include <new>
#include <utility>

EMAttachment& EMAttachment::Assign(EMAttachment& target, const EMAttachment& source) {
    target = source;
    return target;
}

EMAttachment& EMAttachment::MoveAssign(EMAttachment& target, EMAttachment& source) {
    std::swap(target, source);
    return target;
}

const EMAttachment* EMAttachmentSlots::Unmade() {
    static const EMAttachment defaults[kEMMaxAttachments];
    return defaults;
}

EMAttachment* EMAttachmentSlots::MakeSlow() {
    auto* slots = static_cast<EMAttachment*>(ZMalloc(sizeof(EMAttachment) * kEMMaxAttachments));
    if (!slots) {
        thread_local EMAttachment lost[kEMMaxAttachments];
        // Cleared at each failed allocation, so a write lost earlier is not read back through a
        // later access.
        for (EMAttachment& a : lost)
            a = EMAttachment();
        return lost;
    }
    for (int32_t i = 0; i < kEMMaxAttachments; i++)
        new (&slots[i]) EMAttachment();
    m_slots = slots;
    return slots;
}

void EMAttachmentSlots::Release() {
    if (!m_slots) return;
    for (int32_t i = kEMMaxAttachments - 1; i >= 0; i--)
        m_slots[i].~EMAttachment();
    ZFree(m_slots);
    m_slots = nullptr;
}

EMAttachmentSlots& EMAttachmentSlots::operator=(const EMAttachmentSlots& other) {
    if (this == &other) return *this;
    // An unmade source leaves the target unmade too, instead of allocating 16 defaults.
    if (!other.m_slots) {
        Release();
        return *this;
    }
    EMAttachment* slots = Make();
    for (int32_t i = 0; i < kEMMaxAttachments; i++)
        slots[i] = other.m_slots[i];
    return *this;
}
