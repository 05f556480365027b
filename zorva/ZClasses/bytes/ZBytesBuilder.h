// Collects output piece by piece and hands it over as one ZBytes. Small
// pieces are copied into chunks that grow from 128 to 65536 bytes; a piece
// larger than the next chunk is kept as a chunk of its own, shared rather
// than copied. Any failure (memory, a total beyond ZBytesMaxSize) sets a
// flag that stays for the builder's life: later appends are ignored and
// Take gives only the shared empty. One thread at a time.
#pragma once

#include "ZBytes.h"

#include <cstdint>

class ZBytesBuilder {
public:
    static constexpr uint32_t kFirstChunk = 128;
    static constexpr uint32_t kMaxChunk = 65536;
    static constexpr uint32_t kInlineChunks = 8;

    ZBytesBuilder();
    ~ZBytesBuilder();
    ZBytesBuilder(const ZBytesBuilder&) = delete;
    ZBytesBuilder& operator=(const ZBytesBuilder&) = delete;

    void Append(const ZBytes& bytes);
    // As Append; a large piece is copied into a chunk of its own.
    void AppendData(const void* data, int32_t length);
    void AppendByte(uint8_t byte);
    // Everything appended since the last Take, in order; the builder starts
    // over (keeping its current chunk when that was not handed over).
    ZBytes Take();

    // Adds a completed chunk (taken over with move, else shared); false,
    // and the failed flag, for an empty buffer, a total beyond the limit or
    // a list that cannot grow.
    bool PushChunk(ZBytes& buffer, bool move);
    void ClearChunks();

    bool Failed() const { return m_failed; }
    // Bytes held: completed chunks plus the current chunk's used part.
    int64_t Total() const { return int64_t(m_completed) + m_used; }
    uint32_t ChunkCount() const { return m_count; }
    const ZBytes& Chunk(uint32_t index) const { return m_chunks[index]; }
    const ZBytes& CurrentChunk() const { return m_current; }
    uint32_t CurrentUsed() const { return m_used; }

private:
    void CloseCurrent();
    bool Fits(uint64_t extra);
    bool CopyIntoNewChunk(const void* data, uint32_t length);

    ZBytes m_current;
    uint32_t m_used = 0;
    uint32_t m_completed = 0;
    uint32_t m_nextChunk = kFirstChunk;
    ZBytes m_inline[kInlineChunks];
    ZBytes* m_chunks = m_inline;
    uint32_t m_count = 0;
    uint32_t m_capacity = kInlineChunks;
    bool m_failed = false;
};
