/*
 * Builds report text in fixed buffers. RZCrashCopyText makes bounded one-line copies, while the
 * writer's number and rule methods all append through Bytes or Text, which stop at limit and set
 * dropped. Both end by storing the terminator at buffer[length], so the buffer needs room for
 * limit + 1 bytes.
 */
#include "RZCrashText.h"

#include <cstring>

int32_t RZCrashCopyText(char* dest, int32_t size, const char* source) {
    if (!dest || size < 1) return 0;
    // Looking at no more than size bytes makes n == size mean that the terminator would not fit.
    // With size 4 and "ab" followed by a two-byte character, n goes 4, 3, 2 and "ab" is kept.
    size_t n = source ? strnlen(source, size_t(size)) : 0;
    // Longer than the field: a cut inside a character drops the character.
    if (n == size_t(size))
        for (--n; n > 0 && (static_cast<unsigned char>(source[n]) & 0xC0) == 0x80;)
            --n;
    memcpy(dest, source ? source : "", n);
    dest[n] = 0;
    for (char* p = dest; (p = static_cast<char*>(memchr(p, '\n', size_t(dest + n - p))));)
        *p = ' ';
    for (char* p = dest; (p = static_cast<char*>(memchr(p, '\r', size_t(dest + n - p))));)
        *p = ' ';
    return int32_t(n);
}

void RZCrashWriter::Bytes(const char* data, int32_t count) {
    int32_t i = 0;
    for (; i < count && length < limit; ++i)
        buffer[length++] = data[i];
    if (i < count) dropped = true;
    buffer[length] = 0;
}

void RZCrashWriter::Text(const char* text) {
    if (!text) return;
    while (*text && length < limit)
        buffer[length++] = *text++;
    if (*text) dropped = true;
    buffer[length] = 0;
}

void RZCrashWriter::Char(char c) {
    Bytes(&c, 1);
}

void RZCrashWriter::Decimal(int64_t value) {
    char digits[21];
    int32_t n = 0;
    // Negating as unsigned keeps INT64_MIN defined: its magnitude, 9223372036854775808, does not
    // fit int64_t.
    uint64_t v = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0) Char('-');
    while (n > 0)
        Char(digits[--n]);
}

void RZCrashWriter::TwoDigits(int32_t value) {
    Char(char('0' + value / 10 % 10));
    Char(char('0' + value % 10));
}

void RZCrashWriter::Hex(uint64_t value, int32_t minDigits) {
    char digits[16];
    int32_t n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value);
    Text("0x");
    // Hex(0x1F, 4) has collected F and 1, so two zeros go first: 0x001F.
    for (int32_t i = n; i < minDigits; ++i)
        Char('0');
    while (n > 0)
        Char(digits[--n]);
}

void RZCrashWriter::Rule() {
    static const char kRule[] =
        "================================================================================\n";
    Text(kRule);
}
