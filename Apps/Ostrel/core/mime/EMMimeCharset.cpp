// The charset label table and the single-byte and UTF-16 paths; the CJK
// decoding itself is the framework's.
#include <cstdint>
#include <cstring>

#include "EMMimeCharset.h"
#include "EMTextSink.h"
#include "EMWindows1252.h"
#include "ZAlloc.h"
#include "ZAscii.h"
#include "ZCjk.h"
#include "ZUtf.h"

namespace {

// The decoding path a label leads to. Labels that differ only in spelling, or whose encodings are
// read alike, share one value; DecodeCharset has a case for each value.
enum class Conversion { Utf8, Gb18030, Big5, ShiftJis, Utf16Le, Utf16Be, Latin1, Windows1252 };

struct Label {
    const char* name;
    Conversion conversion;
};

// Entries are compared byte for byte with a normalised label, so a new one must be lower case,
// without blanks around it and at most kMaxLabel characters long. ASCII labels go the UTF-8 way
// because ASCII is a subset of UTF-8. A UTF-16 or UCS-2 label that names no byte order starts as
// little-endian, which a byte-order mark in the text can still overrule.
constexpr Label kLabels[] = {
    {"utf-8", Conversion::Utf8},
    {"utf8", Conversion::Utf8},
    {"us-ascii", Conversion::Utf8},
    {"ascii", Conversion::Utf8},
    {"gb18030", Conversion::Gb18030},
    {"gbk", Conversion::Gb18030},
    {"gb2312", Conversion::Gb18030},
    {"x-gbk", Conversion::Gb18030},
    {"cp936", Conversion::Gb18030},
    {"ms936", Conversion::Gb18030},
    {"gb_2312-80", Conversion::Gb18030},
    {"chinese", Conversion::Gb18030},
    {"big5", Conversion::Big5},
    {"big-5", Conversion::Big5},
    {"big5-hkscs", Conversion::Big5},
    {"cp950", Conversion::Big5},
    {"shift_jis", Conversion::ShiftJis},
    {"shift-jis", Conversion::ShiftJis},
    {"sjis", Conversion::ShiftJis},
    {"x-sjis", Conversion::ShiftJis},
    {"cp932", Conversion::ShiftJis},
    {"ms_kanji", Conversion::ShiftJis},
    {"windows-31j", Conversion::ShiftJis},
    {"utf-16", Conversion::Utf16Le},
    {"utf16", Conversion::Utf16Le},
    {"utf-16le", Conversion::Utf16Le},
    {"utf16le", Conversion::Utf16Le},
    {"ucs-2", Conversion::Utf16Le},
    {"ucs-2le", Conversion::Utf16Le},
    {"utf-16be", Conversion::Utf16Be},
    {"utf16be", Conversion::Utf16Be},
    {"ucs-2be", Conversion::Utf16Be},
    {"iso-8859-1", Conversion::Latin1},
    {"iso8859-1", Conversion::Latin1},
    {"latin1", Conversion::Latin1},
    {"latin-1", Conversion::Latin1},
    {"windows-1252", Conversion::Windows1252},
    {"cp1252", Conversion::Windows1252},
};

// Longer labels are never in the table.
constexpr int32_t kMaxLabel = 32;

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Trimmed, one pair of enclosing quotes removed and trimmed again, cut
// before a "*" that is not the first byte, lower-cased.
int32_t NormaliseLabel(const char* label, char out[kMaxLabel + 1]) {
    int32_t begin = 0, end = int32_t(strlen(label));
    while (begin < end && IsSpace(label[begin]))
        begin++;
    while (end > begin && IsSpace(label[end - 1]))
        end--;
    // At least two characters are required, so that a lone quote is not taken for both ends of a
    // pair. Quotes that differ stay and make the label unknown.
    if (end - begin >= 2 && (label[begin] == '"' || label[begin] == '\'') &&
        label[end - 1] == label[begin]) {
        begin++;
        end--;
        while (begin < end && IsSpace(label[begin]))
            begin++;
        while (end > begin && IsSpace(label[end - 1]))
            end--;
    }
    // Moving end to the star also ends the loop, so the cut is at the first such star: big5*zh
    // becomes big5.
    for (int32_t i = begin + 1; i < end; i++)
        if (label[i] == '*') end = i;
    // Checked before the copy, because out has room for kMaxLabel characters and the closing NUL
    // only.
    if (end - begin > kMaxLabel) return -1;
    int32_t n = 0;
    for (int32_t i = begin; i < end; i++) {
        out[n++] = ZAscii::Lower(label[i]);
    }
    out[n] = 0;
    return n;
}

Conversion LookUp(const char* label) {
    char name[kMaxLabel + 1];
    // Covers both an empty label (0) and one that is too long (-1); name is not used in either
    // case.
    if (!label || NormaliseLabel(label, name) <= 0) return Conversion::Utf8;
    for (const Label& entry : kLabels)
        if (strcmp(entry.name, name) == 0) return entry.conversion;
    return Conversion::Utf8;
}

using CjkDecoder = uint16_t* (*)(const char*, int32_t, uint16_t*, int32_t);

// Decodes through a temporary UTF-16 buffer, which is freed here once Utf16ToUtf8 has made the
// result. The decoder returns the position behind its last unit, so end - units is the count.
ZString DecodeCjk(const uint8_t* bytes, int32_t length, CjkDecoder decoder) {
    int64_t capacity = int64_t(length) * 2 + 8;
    // The capacity is worked out in 64 bits, since doubling a long length would overflow 32, and
    // is then capped because the decoder takes a signed 32-bit one.
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    auto* units = static_cast<uint16_t*>(ZMalloc(uint64_t(capacity) * sizeof(uint16_t)));
    // Without the buffer the bytes are read as UTF-8: ASCII parts stay legible and ill-formed
    // bytes turn into U+FFFD.
    if (!units) return EMMime::RepairUtf8(bytes, length);
    uint16_t* end = decoder(reinterpret_cast<const char*>(bytes), length, units, int32_t(capacity));
    ZString out = EMMime::Utf16ToUtf8(units, int32_t(end - units));
    ZFree(units);
    return out;
}

// A byte-order mark in the text wins over the order the label gave. It is stepped over, so it does
// not show up as a character in the result.
ZString DecodeUtf16(const uint8_t* bytes, int32_t length, bool bigEndian) {
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bigEndian = false;
        bytes += 2;
        length -= 2;
    } else if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        bigEndian = true;
        bytes += 2;
        length -= 2;
    }
    int32_t count = length / 2;
    // Text that held nothing but a mark ends here with an empty result.
    if (count < 1) return ZString();
    auto* units = static_cast<uint16_t*>(ZMalloc(uint64_t(count) * sizeof(uint16_t)));
    if (!units) return ZString();
    for (int32_t i = 0; i < count; i++) {
        uint16_t first = bytes[2 * i], second = bytes[2 * i + 1];
        // Units are put together from single bytes, which works on a host of either byte order and
        // at odd addresses. The bytes 41 00 give 0x0041 as little-endian and 0x4100 as big-endian.
        units[i] = bigEndian ? uint16_t(first << 8 | second) : uint16_t(second << 8 | first);
    }
    ZString out = EMMime::Utf16ToUtf8(units, count);
    ZFree(units);
    return out;
}

// Each byte is one character. Two output bytes per input byte hold any Latin-1 text; some
// Windows-1252 characters need three, so the loop asks for room as it goes.
ZString DecodeSingleByte(const uint8_t* bytes, int32_t length, bool windows1252) {
    EMTextSink out(int64_t(length) * 2);
    for (int32_t i = 0; i < length; i++) {
        // Three bytes are the most one input byte can add: 0x80 in Windows-1252 is U+20AC, written
        // as E2 82 AC.
        if (!out.Ensure(3)) break;
        uint32_t cp = bytes[i];
        if (cp == 0) {
            out.Put(' ');
        } else if (cp < 0x80) {
            out.Put(char(cp));
        } else {
            // The two charsets differ only in 80-9F. From A0 up the byte value is the code point
            // itself, so E9 becomes U+00E9 and is written as C3 A9.
            if (windows1252 && cp < 0xA0) cp = EMWindows1252High(uint8_t(cp));
            char encoded[4];
            out.PutData(encoded, ZUtf::EncodeCodePoint(cp, encoded));
        }
    }
    return out.Take();
}

} // namespace

ZString EMMime::DecodeCharset(const uint8_t* bytes, uint32_t length, const char* charset) {
    if (!bytes || length == 0) return ZString();
    // Lengths of the system are signed 32-bit.
    if (length > uint32_t(ZStringMaxLength)) length = uint32_t(ZStringMaxLength);
    int32_t n = int32_t(length);
    // Null, empty, overlong and unknown labels all arrive here as Utf8, so each call takes one of
    // these paths.
    switch (LookUp(charset)) {
    case Conversion::Gb18030:
        return DecodeCjk(bytes, n, ZCjk::DecodeGb18030);
    case Conversion::Big5:
        return DecodeCjk(bytes, n, ZCjk::DecodeBig5);
    case Conversion::ShiftJis:
        return DecodeCjk(bytes, n, ZCjk::DecodeShiftJis);
    case Conversion::Utf16Le:
        return DecodeUtf16(bytes, n, false);
    case Conversion::Utf16Be:
        return DecodeUtf16(bytes, n, true);
    case Conversion::Latin1:
        return DecodeSingleByte(bytes, n, false);
    case Conversion::Windows1252:
        return DecodeSingleByte(bytes, n, true);
    case Conversion::Utf8:
        break;
    }
    // Reached for Utf8 only, since every other case returns.
    return RepairUtf8(bytes, n);
}
