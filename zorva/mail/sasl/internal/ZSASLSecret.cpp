/*
 * Collects the pieces of a secret message in one buffer and turns the result into base64. Growth
 * is done by hand so that each outgrown block is wiped before it is given up. A failed append is
 * remembered and blocks the later ones, so callers can append in a row and look at the outcome
 * once.
 */
#include "ZSASLSecret.h"

#include "ZBase64.h"

void ZSASLSecret::Add(const char* text) {
    if (text) AddData(text, ZString::StrLen(text));
}

void ZSASLSecret::AddData(const void* data, int32_t length) {
    if (length <= 0 || m_failed) return;
    int32_t before = m_text.Length();
    // Room first, so the text never moves to a new block and leaves a copy behind.
    int64_t want = int64_t(before) + length;
    if (want > ZStringMaxLength) {
        m_failed = true;
        return;
    }
    if (m_text.IsNull() || m_text.Header()->capacity < want) {
        ZString bigger;
        // Doubling keeps moves rare: the first small piece reserves 64 bytes, and growing to 70
        // reserves 140. Near the maximum length only the needed size is requested.
        int64_t room = want < 64 ? 64 : want * 2;
        if (room > ZStringMaxLength) room = want;
        if (!bigger.WritableBuffer(int32_t(room))) {
            m_failed = true;
            return;
        }
        // The order matters: copy the old bytes, wipe the old block, and only then replace it.
        bigger.AppendRaw(before, m_text.CStr());
        m_text.SecureClear();
        m_text = static_cast<ZString&&>(bigger);
    }
    m_text.AppendRaw(length, static_cast<const char*>(data));
    // A short append shows only in the length, so it is compared here; otherwise a truncated
    // message could be sent.
    if (m_text.Length() != before + length) m_failed = true;
}

void ZSASLSecret::AddByte(uint8_t byte) {
    AddData(&byte, 1);
}

ZString ZSASLSecret::ToBase64() const {
    if (m_failed) return ZString();
    return ZSASLBase64(m_text.CStr(), m_text.Length());
}

ZString ZSASLBase64(const void* data, int32_t length) {
    // The limit keeps the encoded length within 32 bits: 0x5ffffffb bytes become 4 * 536870911 =
    // 2147483644 characters.
    if (length <= 0 || length > 0x5ffffffb) return ZString();
    ZString out;
    char* text = out.ResizeBuffer(int32_t(ZBase64EncodedLength(length)));
    if (!text) return ZString();
    ZBase64Encode(static_cast<const uint8_t*>(data), length, text);
    return out;
}
