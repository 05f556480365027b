/*
 * Gathers appended bytes in chunks and joins them into one buffer in Take. Small pieces fill
 * m_current; when one does not fit, the chunk is closed into the list and a new one begins, while
 * pieces larger than the next chunk enter the list directly. m_completed counts the bytes in the
 * list and m_used those in m_current, which are the newest. Once m_failed is set, appends do
 * nothing and Take returns an empty buffer.
 */
#include "ZBytesBuilder.h"

#include "ZAlloc.h"

#include <cstring>
#include <new>

ZBytesBuilder::ZBytesBuilder() {
    if (!m_current.Alloc(int32_t(kFirstChunk))) {
        m_nextChunk = 0;
        m_failed = true;
    }
}

ZBytesBuilder::~ZBytesBuilder() {
    ClearChunks();
    if (m_chunks != m_inline) {
        // Every slot up to m_capacity was constructed by PushChunk, not just the first m_count.
        for (uint32_t i = 0; i < m_capacity; i++)
            m_chunks[i].~ZBytes();
        ZFree(m_chunks);
    }
}

void ZBytesBuilder::ClearChunks() {
    for (uint32_t i = 0; i < m_count; i++)
        m_chunks[i].Clear();
    m_count = 0;
    m_completed = 0;
}

bool ZBytesBuilder::PushChunk(ZBytes& buffer, bool move) {
    // The callers here push only after bytes were appended, so an empty buffer means an allocation
    // failed and data would be missing.
    if (buffer.IsNull() || uint64_t(m_completed) + uint32_t(buffer.Size()) > ZBytesMaxSize) {
        m_failed = true;
        return false;
    }
    if (m_count == m_capacity) {
        uint32_t capacity = m_capacity * 2;
        auto* list = capacity > 0x7ffffffu
                         ? nullptr
                         : static_cast<ZBytes*>(ZMalloc(uint64_t(capacity) * sizeof(ZBytes)));
        if (!list) {
            m_failed = true;
            return false;
        }
        // Slots must be constructed before the moves below, because assignment releases whatever
        // the slot held.
        for (uint32_t i = 0; i < capacity; i++)
            new (&list[i]) ZBytes();
        for (uint32_t i = 0; i < m_count; i++)
            list[i] = static_cast<ZBytes&&>(m_chunks[i]);
        if (m_chunks != m_inline) {
            for (uint32_t i = 0; i < m_capacity; i++)
                m_chunks[i].~ZBytes();
            ZFree(m_chunks);
        }
        m_chunks = list;
        m_capacity = capacity;
    }
    if (move)
        m_chunks[m_count] = static_cast<ZBytes&&>(buffer);
    else
        m_chunks[m_count] = buffer;
    // Read from the slot, since a moved buffer is already empty.
    m_completed += uint32_t(m_chunks[m_count].Size());
    m_count++;
    return true;
}

bool ZBytesBuilder::Fits(uint64_t extra) {
    if (uint64_t(m_completed) + m_used + extra <= uint64_t(ZBytesMaxSize)) return true;
    m_failed = true;
    return false;
}

// Moves the used part of the current chunk to the list; the next chunk doubles.
void ZBytesBuilder::CloseCurrent() {
    m_current.Truncate(m_used);
    PushChunk(m_current, true);
    // Needed when PushChunk fails and leaves the block in m_current.
    m_current.Clear();
    m_used = 0;
    m_nextChunk = m_nextChunk * 2 > kMaxChunk ? kMaxChunk : m_nextChunk * 2;
}

bool ZBytesBuilder::CopyIntoNewChunk(const void* data, uint32_t length) {
    // The callers get here with no used bytes in m_current, so Alloc may discard it.
    uint32_t size = m_nextChunk < length ? length : m_nextChunk;
    if (!m_current.Alloc(int32_t(size))) {
        m_failed = true;
        return false;
    }
    memcpy(m_current.WritableData(), data, length);
    m_used = length;
    return true;
}

void ZBytesBuilder::Append(const ZBytes& bytes) {
    uint32_t a = uint32_t(bytes.Size());
    if (m_failed || a == 0 || !Fits(a)) return;
    if (uint32_t(m_current.Size()) - m_used >= a && m_current.Size() > 0) {
        memcpy(m_current.WritableData() + m_used, bytes.Data(), a);
        m_used += a;
        return;
    }
    // A piece is not split: with 10 bytes free and 20 to add, the chunk is cut to its used part
    // and all 20 go elsewhere. This keeps the order of the appends.
    if (m_used > 0) CloseCurrent();
    // CloseCurrent reports failure only through m_failed.
    if (m_failed) return;
    if (a > m_nextChunk) {
        // Shares the caller's block instead of copying it; copy-on-write keeps the chunk intact if
        // the caller changes its buffer later.
        ZBytes shared = bytes;
        PushChunk(shared, true);
        return;
    }
    CopyIntoNewChunk(bytes.Data(), a);
}

void ZBytesBuilder::AppendData(const void* data, int32_t length) {
    if (m_failed || length <= 0 || !data) return;
    if (!Fits(uint32_t(length))) return;
    uint32_t a = uint32_t(length);
    if (uint32_t(m_current.Size()) - m_used >= a && m_current.Size() > 0) {
        memcpy(m_current.WritableData() + m_used, data, a);
        m_used += a;
        return;
    }
    if (m_used > 0) CloseCurrent();
    if (m_failed) return;
    if (a > m_nextChunk) {
        // Raw memory has no count to share, so a large piece is copied into its own block.
        ZBytes own = ZBytes::FromData(data, a);
        if (own.IsNull())
            m_failed = true;
        else
            PushChunk(own, true);
        return;
    }
    CopyIntoNewChunk(data, a);
}

void ZBytesBuilder::AppendByte(uint8_t byte) {
    if (m_failed || !Fits(1)) return;
    if (m_used > 0 && m_used == uint32_t(m_current.Size())) CloseCurrent();
    if (m_failed) return;
    // With a size of 0 no chunk would be allocated below, and the byte would be stored in the
    // shared empty, which has no room.
    if (m_nextChunk == 0) m_nextChunk = kFirstChunk;
    // Only an unused chunk is replaced; one holding bytes is kept until full.
    if (m_used == 0 && uint32_t(m_current.Size()) < m_nextChunk) {
        if (!m_current.Alloc(int32_t(m_nextChunk))) {
            m_failed = true;
            return;
        }
    }
    m_current.WritableData()[m_used++] = byte;
}

ZBytes ZBytesBuilder::Take() {
    if (m_failed) {
        ClearChunks();
        m_used = 0;
        return ZBytes();
    }
    if (m_count > 0) {
        ZBytes out;
        uint64_t total = uint64_t(m_completed) + m_used;
        if (total > uint64_t(ZBytesMaxSize) || !out.Alloc(int32_t(total))) {
            m_failed = true;
            ClearChunks();
            m_used = 0;
            return ZBytes();
        }
        uint8_t* dst = out.WritableData();
        for (uint32_t i = 0; i < m_count; i++) {
            memcpy(dst, m_chunks[i].Data(), size_t(m_chunks[i].Size()));
            dst += m_chunks[i].Size();
            // Each chunk is released as soon as it is copied, which lowers memory use during the
            // join.
            m_chunks[i].Clear();
        }
        // m_current is copied last and keeps its block, so later appends can fill it again from
        // the start.
        if (m_used) memcpy(dst, m_current.Data(), m_used);
        m_count = 0;
        m_completed = 0;
        m_used = 0;
        return out;
    }
    if (m_used == 0) return ZBytes();
    ZBytes out;
    // Hand the chunk itself over when it is small or well filled; otherwise
    // copy the used part and keep the room.
    if (m_nextChunk <= 1024 || m_used > m_nextChunk / 4) {
        // If m_nextChunk were 4096, 1025 used bytes would hand the chunk over and 1024 would be
        // copied. After a hand-over m_current is empty, and a later AppendByte allocates again.
        m_current.Truncate(m_used);
        out = static_cast<ZBytes&&>(m_current);
    } else {
        out = ZBytes::FromData(m_current.Data(), m_used);
        // m_used is above 0 here, so an empty result can only be a failed allocation.
        if (out.IsNull()) m_failed = true;
    }
    m_used = 0;
    return out;
}
