/*
 * Remembers, for each line of the saved index file, the message values it was written from and its
 * length in bytes, so a save can tell which lines to copy instead of writing them again. Lines sit
 * in one raw block: slots below m_built are constructed objects, and the rest up to m_capacity is
 * bare memory. Reserve must make room before Set fills a slot; Truncate and Reset let go of lines
 * no longer held.
 */
#include "EMSavedIndex.h"

#include "ZAlloc.h"

#include <new>
#include <utility>

// The text members, in the order of the line (see EMIndexMembers.cpp).
#define EM_SAVED_TEXTS(X)                                                                          \
    X(0, id)                                                                                       \
    X(1, accountId)                                                                                \
    X(2, folderId)                                                                                 \
    X(3, uid)                                                                                      \
    X(4, remoteFolder)                                                                             \
    X(5, messageId)                                                                                \
    X(6, threadId)                                                                                 \
    X(7, fromName)                                                                                 \
    X(8, fromAddr)                                                                                 \
    X(9, toList)                                                                                   \
    X(10, ccList)                                                                                  \
    X(11, subject)                                                                                 \
    X(12, snippet)                                                                                 \
    X(13, todoNote)                                                                                \
    X(14, stickyNote)                                                                              \
    X(15, tags)                                                                                    \
    X(16, spfStatus)                                                                               \
    X(17, dkimStatus)                                                                              \
    X(18, dmarcStatus)                                                                             \
    X(19, calendarEventId)

EMSavedNumbers EMSavedIndex::NumbersOf(const EMMessage& m) {
    uint64_t flags = uint64_t(m.isRead) | uint64_t(m.isStarred) << 1 | uint64_t(m.isPinned) << 2 |
                     uint64_t(m.isDraft) << 3 | uint64_t(m.isTodo) << 4 |
                     uint64_t(m.todoCompleted) << 5 | uint64_t(m.hasCalendarInvite) << 6 |
                     uint64_t(m.requestReadReceipt) << 7 | uint64_t(m.readReceiptSent) << 8;
    // The inner uint32_t casts matter for negative values: -1 widened directly would set all 64
    // bits and wipe out the number sharing its word.
    return EMSavedNumbers{{
        uint64_t(m.imapUid) | uint64_t(m.imapUidValidity) << 32,
        uint64_t(m.dateSec),
        m.sizeBytes,
        uint64_t(m.todoDueSec),
        uint64_t(uint32_t(m.priority)) | uint64_t(uint32_t(m.spamScore)) << 32,
        uint64_t(uint32_t(m.attachmentCount)) | flags << 32,
    }};
}

// Texts are compared by address, not by content, so a match needs the saved copy to share the
// message's text block. Equal text in another block counts as a change and merely costs a fresh
// line.
bool EMSavedIndex::Holds(const EMSavedLine& line, const EMMessage& m) {
#define EM_SAME(i, field)                                                                          \
    if (line.texts[i].CStr() != m.field.CStr()) return false;
    EM_SAVED_TEXTS(EM_SAME)
#undef EM_SAME
    return line.numbers == NumbersOf(m);
}

// Takes the members in list order and ignores i, while Holds goes by i, so the list's numbers must
// count up from 0 without gaps.
#define EM_COPY(i, field) m.field,
EMSavedLine::EMSavedLine(const EMMessage& m, uint64_t lineLength)
    : texts{EM_SAVED_TEXTS(EM_COPY)}, numbers(EMSavedIndex::NumbersOf(m)), length(lineLength) {}
#undef EM_COPY

void EMSavedIndex::Set(int32_t i, const EMMessage& m, uint64_t length) {
    if (i < m_built) {
        m_lines[i] = EMSavedLine(m, length);
        return;
    }
    // Slots are constructed without gaps: with m_built at 10, Set(12) builds 10 and 11 empty,
    // constructs 12 and leaves m_built at 13.
    Build(i);
    new (&m_lines[i]) EMSavedLine(m, length);
    m_built = i + 1;
}

bool EMSavedIndex::Reserve(int32_t n) {
    if (n <= m_capacity) return true;
    // A little spare, so that a few new messages per save do not move it all.
    int32_t grown = n + n / 16 + 64;
    // Filled line by line as a large index loads.
    auto* fresh =
        static_cast<EMSavedLine*>(ZMallocLargeBlock(sizeof(EMSavedLine) * uint64_t(grown)));
    // Nothing has been moved yet, so on failure the old table stays whole.
    if (!fresh) return false;
    // Goes by m_built, not m_count, since Set fills slots without raising m_count.
    for (int32_t i = 0; i < m_built; i++) {
        new (&fresh[i]) EMSavedLine();
        fresh[i] = std::move(m_lines[i]);
        m_lines[i].~EMSavedLine();
    }
    ZFreeLargeBlock(m_lines);
    m_lines = fresh;
    m_capacity = grown;
    return true;
}

void EMSavedIndex::Build(int32_t upTo) {
    for (; m_built < upTo; m_built++)
        new (&m_lines[m_built]) EMSavedLine();
}

void EMSavedIndex::Truncate(int32_t n) {
    // Assigning empty lines drops the old values but leaves the slots constructed, so m_built
    // stands.
    for (int32_t i = n; i < m_count; i++)
        m_lines[i] = EMSavedLine();
    m_count = n;
}

void EMSavedIndex::Reset() {
    for (int32_t i = 0; i < m_built; i++)
        m_lines[i].~EMSavedLine();
    ZFreeLargeBlock(m_lines);
    m_lines = nullptr;
    m_count = m_built = m_capacity = 0;
    m_file.Close();
}
