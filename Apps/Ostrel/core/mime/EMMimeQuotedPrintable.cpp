// Quoted-printable for text bodies (and, with "_" as space, Q words).
#include <cstring>

#include "EMMimeTransfer.h"
#include "EMTextSink.h"
#include "ZAscii.h"

namespace {

constexpr int32_t kLiteralLimit = 75; // column before a literal byte forces a soft break
constexpr int32_t kEncodedLimit = 73; // the same before an "=XX"

// Byte classes of the encoder.
enum : uint8_t { kLiteral, kBlank, kCr, kLf, kEncoded };

struct ClassTable {
    uint8_t value[256];
    constexpr ClassTable() : value() {
        for (int c = 0; c < 256; c++)
            value[c] = c >= 0x21 && c <= 0x7E && c != '=' ? kLiteral : kEncoded;
        value[' '] = value['\t'] = kBlank;
        value['\r'] = kCr;
        value['\n'] = kLf;
    }
};
constexpr ClassTable kClass;

// A literal byte, or white space that a byte other than a line end follows.
bool RunContinues(const uint8_t* bytes, int32_t i, int32_t length) {
    uint8_t kind = kClass.value[bytes[i]];
    if (kind == kLiteral) return true;
    if (kind != kBlank || i + 1 >= length) return false;
    uint8_t next = kClass.value[bytes[i + 1]];
    return next != kCr && next != kLf;
}

void SoftBreak(EMTextSink& out, int32_t& column) {
    out.Put('=');
    out.Put('\r');
    out.Put('\n');
    column = 0;
}

} // namespace

ZString EMMime::EncodeQuotedPrintable(const uint8_t* bytes, int32_t length) {
    if (!bytes || length <= 0) return ZString();
    EMTextSink out(int64_t(length) * 2 + 32);
    int32_t column = 0;
    for (int32_t i = 0; i < length; i++) {
        if (!out.Ensure(6)) break; // soft break and "=XX"
        uint8_t c = bytes[i];
        uint8_t kind = kClass.value[c];
        if (kind == kLiteral && column < kLiteralLimit) {
            // The common case: a run of literal bytes up to the line's limit.
            int32_t end = i + 1, limit = i + (kLiteralLimit - column);
            if (limit > length) limit = length;
            while (end < limit && RunContinues(bytes, end, length))
                end++;
            out.PutData(reinterpret_cast<const char*>(bytes) + i, end - i);
            column += end - i;
            i = end - 1;
            continue;
        }
        uint8_t next = i + 1 < length ? kClass.value[bytes[i + 1]] : uint8_t(kEncoded);
        if (kind == kLf || (kind == kCr && next == kLf)) {
            if (kind == kCr) i++;
            out.Put('\r');
            out.Put('\n');
            column = 0;
            continue;
        }
        // White space stays literal only when a byte follows that does not end the line.
        bool literal =
            kind == kLiteral || (kind == kBlank && i + 1 < length && next != kCr && next != kLf);
        if (literal) {
            if (column >= kLiteralLimit) SoftBreak(out, column);
            out.Put(char(c));
            column++;
        } else {
            if (column >= kEncodedLimit) SoftBreak(out, column);
            out.Put('=');
            out.Put(ZAscii::kHexUpper[c >> 4]);
            out.Put(ZAscii::kHexUpper[c & 15]);
            column += 3;
        }
    }
    return out.Take();
}

ZBytes EMMime::DecodeQuotedPrintable(const char* text, int32_t length) {
    if (!text) return ZBytes();
    if (length <= 0) length = int32_t(strlen(text));
    if (length == 0) return ZBytes();
    ZBytes out = ZBytes::WithSize(length, false);
    if (out.IsNull()) return out;
    uint8_t* dst = out.WritableData();
    const uint8_t* src = reinterpret_cast<const uint8_t*>(text);
    int32_t written = 0;
    for (int32_t i = 0; i < length; i++) {
        uint8_t c = src[i];
        if (c != '=') {
            dst[written++] = c;
            continue;
        }
        if (i + 1 < length && (src[i + 1] == '\r' || src[i + 1] == '\n')) {
            i += src[i + 1] == '\r' && i + 2 < length && src[i + 2] == '\n' ? 2 : 1;
            continue;
        }
        int hi = i + 1 < length ? ZAscii::HexValue(char(src[i + 1])) : -1;
        int lo = i + 2 < length ? ZAscii::HexValue(char(src[i + 2])) : -1;
        if (hi < 0 || lo < 0) {
            dst[written++] = '=';
            continue;
        }
        dst[written++] = uint8_t(hi << 4 | lo);
        i += 2;
    }
    out.Truncate(uint32_t(written));
    return out;
}
