#include "ZLargeBlockSupply.h"

#include "ZAlloc.h"
#include "ZSysMemory.h"

ZLargeBlockSupply::~ZLargeBlockSupply() {
    if (m_filling) ZSysThreadJoin(m_thread);
    ZFreeLargeBlock(m_next);
}

void* ZLargeBlockSupply::Take() {
    if (m_filling) ZSysThreadJoin(m_thread);
    m_filling = false;
    void* block = m_next ? m_next : ZMallocLargeBlock(m_bytes);
    m_next = nullptr;
    if (block && m_ahead) FillNext();
    return block;
}

// Without a thread the next block is still handed out, to be faulted in
// as it is filled.
void ZLargeBlockSupply::FillNext() {
    m_next = ZMallocLargeBlock(m_bytes);
    if (m_next) m_filling = ZSysThreadCreate(&m_thread, 0, Fill, this);
}

void ZLargeBlockSupply::Fill(void* supply) {
    auto* s = static_cast<ZLargeBlockSupply*>(supply);
    ZSysPopulate(s->m_next, s->m_bytes);
}
