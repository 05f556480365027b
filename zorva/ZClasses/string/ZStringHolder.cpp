// The shared block handling of ZString and ZWString, one instance per unit.
#include "ZStringBlock.h"
#include "ZStringUnits.h"

template <class Unit>
void ZStringHolder<Unit>::Take(ZStringHeader* h) {
    ZStringUnits<Unit>::Take(m_text, h);
}

template <class Unit>
bool ZStringHolder<Unit>::InsideOwnBlock(const Unit* p) const {
    return ZStringUnits<Unit>::InsideOwnBlock(m_text, p);
}

template <class Unit>
void ZStringHolder<Unit>::TakeCopy(const Unit* data, int32_t length) {
    // Returns with the holder as it was, whereas a failed allocation below empties it.
    if (!data || length < 0) return;
    ZStringHeader* h = ZStringUnits<Unit>::CopyBlock(data, length, length);
    Take(h ? h : ZStringEmptyHeader());
}

template <class Unit>
void ZStringHolder<Unit>::CopyRangeTo(ZStringHolder& out, int32_t count, int32_t start) const {
    // Only the count is tested here; the caller must keep start and start + count within the text.
    if (count <= 0) {
        out.Reset();
        return;
    }
    // Copied before out lets go of its block, which may be this one.
    ZStringHeader* h = ZStringUnits<Unit>::CopyBlock(m_text + start, count, count);
    out.Take(h ? h : ZStringEmptyHeader());
}

template <class Unit>
void ZStringHolder<Unit>::Reset() {
    Take(ZStringEmptyHeader());
}

// The reference leaves with the pointer, so a result that is not handed back to AttachData leaks
// its block. From an empty holder it is the shared empty's text, which AttachData can take as
// well, since releasing that block does nothing.
template <class Unit>
Unit* ZStringHolder<Unit>::DetachData() {
    Unit* text = m_text;
    m_text = EmptyText();
    return text;
}

template <class Unit>
void ZStringHolder<Unit>::AttachData(Unit* text) {
    // The header is found 12 bytes before the text, so the pointer must be the start of a block's
    // text, not a place further in. Null empties the holder.
    Take(text ? ZStringHeaderOf(text) : ZStringEmptyHeader());
}

template <class Unit>
Unit* ZStringHolder<Unit>::WritableBuffer(int32_t minCapacity) {
    return ZStringUnits<Unit>::WritableBuffer(m_text, minCapacity);
}

template <class Unit>
Unit* ZStringHolder<Unit>::ResizeBuffer(int32_t n) {
    return ZStringUnits<Unit>::ResizeBuffer(m_text, n);
}

template <class Unit>
void ZStringHolder<Unit>::CommitLength(int32_t n) {
    ZStringUnits<Unit>::CommitLength(m_text, n);
}

template <class Unit>
bool ZStringHolder<Unit>::ReuseOrAlloc(int32_t n) {
    return ZStringUnits<Unit>::ReuseOrAlloc(m_text, n);
}

template <class Unit>
bool ZStringHolder<Unit>::Alloc(int32_t n) {
    return ZStringUnits<Unit>::Alloc(m_text, n);
}

template <class Unit>
bool ZStringHolder<Unit>::MakeUnique() {
    return ZStringUnits<Unit>::MakeUnique(m_text);
}

// The member bodies are visible only in this source, so these two lines provide them to all other
// users; a further unit type needs its own line.
template class ZStringHolder<char>;
template class ZStringHolder<uint16_t>;
