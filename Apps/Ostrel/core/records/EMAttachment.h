// One attachment slot of a message or compose record. A slot is in use when
// its index is below the owner's attachment count; the rest keep defaults.
#pragma once

#include <cstdint>

#include "ZString.h"

struct EMAttachment {
    ZString id;       // "att-" and a number, set by the message reader
    ZString fileName; // as shown and as written into the MIME headers
    ZString mimeType;
    ZString contentId; // without angle brackets; empty unless inline
    bool isInline = false;
    uint64_t sizeBytes = 0; // decoded content
    ZString sha256;         // 64 lower-case hex digits
    ZString localPath;      // file holding the content (compose: the picked file)
    ZString dataBase64;     // the content itself, when held in memory

    static EMAttachment& Assign(EMAttachment& target, const EMAttachment& source);
    // Exchanges the records: every string handle changes sides, none is copied.
    static EMAttachment& MoveAssign(EMAttachment& target, EMAttachment& source);
};

// Slots per message and per compose record.
inline constexpr int32_t kEMMaxAttachments = 16;

// The kEMMaxAttachments slots of a message, held apart and made on the
// first write through a non-const access. Most message records never hold
// an attachment (the store's index records hold none until a body is
// loaded), and 16 slots in place would make each record four times larger.
// An unmade slot reads as the default attachment; copies share the strings
// of every slot, as copying an array of slots would.
class EMAttachmentSlots {
public:
    EMAttachmentSlots() = default;
    ~EMAttachmentSlots() { Release(); }
    EMAttachmentSlots(const EMAttachmentSlots& other) { *this = other; }
    EMAttachmentSlots(EMAttachmentSlots&& other) noexcept : m_slots(other.m_slots) {
        other.m_slots = nullptr;
    }
    EMAttachmentSlots& operator=(const EMAttachmentSlots& other);
    EMAttachmentSlots& operator=(EMAttachmentSlots&& other) noexcept {
        Swap(other);
        return *this;
    }

    const EMAttachment& operator[](int32_t i) const { return m_slots ? m_slots[i] : Unmade()[i]; }
    // Makes the slots first. When memory fails the access lands on a slot
    // of this thread's own and the write is lost, as a string's is.
    EMAttachment& operator[](int32_t i) { return Make()[i]; }

    const EMAttachment* begin() const { return m_slots ? m_slots : Unmade(); }
    const EMAttachment* end() const { return begin() + kEMMaxAttachments; }
    EMAttachment* begin() { return Make(); }
    EMAttachment* end() { return Make() + kEMMaxAttachments; }

    bool IsMade() const { return m_slots != nullptr; }
    // Every slot back to the default; the memory is freed.
    void Release();
    void Swap(EMAttachmentSlots& other) noexcept {
        EMAttachment* t = m_slots;
        m_slots = other.m_slots;
        other.m_slots = t;
    }

private:
    static const EMAttachment* Unmade();
    EMAttachment* Make() { return m_slots ? m_slots : MakeSlow(); }
    EMAttachment* MakeSlow();

    EMAttachment* m_slots = nullptr;
};
