// The UTF-8 ends of charset conversion: repairing text that claims to be
// UTF-8, and UTF-16 units from the multi-byte decoders.
#include "EMMimeCharset.h"
#include "EMTextSink.h"
#include "ZUtf.h"

#include <cstring>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

bool HasNul(const uint8_t* bytes, int32_t length) {
    return memchr(bytes, 0, size_t(length)) != nullptr;
}

} // namespace

// NUL is valid UTF-8 but would end the text early for C string readers, so its presence alone
// forces the slow path, where it becomes a space.
ZString EMMime::RepairUtf8(const uint8_t* bytes, int32_t length) {
    if (!bytes || length <= 0) return ZString();
    const char* text = reinterpret_cast<const char*>(bytes);
    if (!HasNul(bytes, length) && ZUtf::IsValidUtf8(text, length))
        return ZString::FromData(text, length);
    EMTextSink out(int64_t(length) + 16);
    for (int32_t i = 0; i < length;) {
        // When the buffer cannot grow, the text converted so far is returned.
        if (!out.Ensure(4)) break;
        if (bytes[i] == 0) {
            out.Put(' ');
            i++;
            continue;
        }
        uint32_t cp;
        int32_t n = ZUtf::DecodeStrict(text + i, length - i, &cp);
        if (n > 0) {
            out.PutData(text + i, n);
            i += n;
        } else {
            // Only one byte is passed over, so decoding picks up again at the next valid
            // character: 41 FF 42 gives "A", U+FFFD, "B".
            out.PutData(kReplacement, 3);
            i++;
        }
    }
    return out.Take();
}

ZString EMMime::Utf16ToUtf8(const uint16_t* units, int32_t count) {
    if (!units || count <= 0) return ZString();
    EMTextSink out(int64_t(count) * 2 + 8);
    for (int32_t i = 0; i < count; i++) {
        if (!out.Ensure(4)) break;
        uint32_t cp = units[i];
        if (cp == 0) {
            out.Put(' ');
            continue;
        }
        // A surrogate counts only as a high one directly followed by a low one; any other becomes
        // U+FFFD, and the unit after it is still read on its own.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            bool paired =
                cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
            if (!paired) {
                out.PutData(kReplacement, 3);
                continue;
            }
            // Each half carries ten bits: D83D DE00 gives 0x3D << 10 | 0x200 = 0xF600, plus
            // 0x10000 is U+1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10 | (units[i + 1] - 0xDC00u));
            i++;
        }
        char encoded[4];
        out.PutData(encoded, ZUtf::EncodeCodePoint(cp, encoded));
    }
    return out.Take();
}
