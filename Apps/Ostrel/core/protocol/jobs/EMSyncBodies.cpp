/*
 * Keeps separate running totals for raw bytes and body texts, and places a piece in a slab once
 * its total passes 8 MiB; earlier pieces stay in ordinary memory.
 */
#include "EMSyncBodies.h"

#include "EMMessage.h"

bool EMSyncBodies::Large(uint64_t& kept, int32_t length) {
    // The piece itself counts: with 10 bytes left below the threshold, a 20-byte piece already
    // goes to a slab.
    kept += uint64_t(length > 0 ? length : 0);
    return kept > kSlabBytes && length > 0;
}

bool EMSyncBodies::Raw(ZBytes& out, const uint8_t* data, int32_t size) {
    if (Large(m_rawBytes, size)) return m_raw.MakeBytes(out, data, size);
    out = ZBytes::FromData(data, uint32_t(size > 0 ? size : 0));
    return size <= 0 || !out.IsNull();
}

void EMSyncBodies::Keep(EMMessage& message) {
    Move(message.textBody);
    Move(message.htmlBody);
    Move(message.sanitizedHtml);
}

void EMSyncBodies::Move(ZString& text) {
    if (!Large(m_textBytes, text.Length())) return;
    ZString moved;
    if (m_texts.Make(moved, text.CStr(), text.Length())) text.Swap(moved);
}
