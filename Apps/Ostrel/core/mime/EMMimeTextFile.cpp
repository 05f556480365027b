// Files from outside as text: UTF-16 found by its byte-order mark and read
// by the charset decoder, NUL refused, everything else as it came. A mark,
// UTF-16's or UTF-8's, says the file holds characters.
#include "EMMimeCharset.h"
#include "ZUtf.h"

#include <cstring>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

bool HasNulUnit(const uint8_t* units, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if ((units[2 * i] | units[2 * i + 1]) == 0) return true;
    return false;
}

bool IsHighSurrogate(const uint8_t* unit, bool bigEndian) {
    uint8_t high = bigEndian ? unit[0] : unit[1];
    return high >= 0xD8 && high <= 0xDB;
}

// 8-bit bytes behind UTF-8's mark (an 8-bit file joined behind a marked
// one) belie it: their values are still bytes in their charsets.
bool HoldsUtf8Mark(const uint8_t* bytes, int32_t length) {
    return bytes && length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF &&
           ZUtf::IsValidUtf8(reinterpret_cast<const char*>(bytes + 3), length - 3);
}

bool HasUtf16Mark(const uint8_t* bytes, int32_t length) {
    return bytes && length >= 2 &&
           ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

EMMime::FileText Utf16(const uint8_t* bytes, int32_t length, bool bigEndian, ZString& out) {
    const uint8_t* units = bytes + 2;
    int32_t count = (length - 2) / 2;
    if (HasNulUnit(units, count)) return EMMime::FileText::kNotText;
    // The decoder skips the mark itself.
    out =
        EMMime::DecodeCharset(bytes, uint32_t(2 + 2 * count), bigEndian ? "utf-16be" : "utf-16le");
    if (count > 0 && out.IsEmpty()) return EMMime::FileText::kNoMemory;
    // A lone high surrogate before the odd byte already stands for both.
    bool odd = (length & 1) != 0;
    if (odd && !(count > 0 && IsHighSurrogate(units + 2 * (count - 1), bigEndian))) {
        int32_t before = out.Length();
        out.AppendData(kReplacement, 3);
        if (out.Length() != before + 3) {
            out.Reset();
            return EMMime::FileText::kNoMemory;
        }
    }
    return EMMime::FileText::kText;
}

} // namespace

EMMime::FileText EMMime::DecodeTextFile(const uint8_t* bytes, int32_t length, ZString& out,
                                        bool* unicodeMarked) {
    out.Reset();
    bool marked = HasUtf16Mark(bytes, length);
    if (unicodeMarked) *unicodeMarked = marked || HoldsUtf8Mark(bytes, length);
    if (marked) return Utf16(bytes, length, bytes[0] == 0xFE, out);
    if (!bytes || length <= 0) return FileText::kText;
    if (memchr(bytes, 0, size_t(length))) return FileText::kNotText;
    out = ZString::FromData(reinterpret_cast<const char*>(bytes), length);
    return out.Length() == length ? FileText::kText : FileText::kNoMemory;
}
