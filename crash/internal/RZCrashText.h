// Text helpers of the reporter: bounded copies and the report buffer. No
// allocation and no library formatting, so they are safe in a signal handler.
#pragma once

#include <cstdint>

// Copies at most size - 1 bytes of source (null reads as ""), never half a
// UTF-8 character, turning CR and LF into blanks; always NUL-terminates.
// Returns the length copied. Nothing happens when size < 1.
int32_t RZCrashCopyText(char* dest, int32_t size, const char* source);

// Appends to a fixed buffer up to a limit, keeping it NUL-terminated;
// whatever does not fit is dropped. Numbers are formatted by hand.
struct RZCrashWriter {
    char* buffer;
    int32_t limit;  // the text never grows past this many bytes
    int32_t length; // bytes in the buffer
    bool dropped;   // something did not fit

    void Text(const char* text);
    void Bytes(const char* data, int32_t count);
    void Char(char c);
    void Decimal(int64_t value);
    // Two digits, zero-padded (values 0-99).
    void TwoDigits(int32_t value);
    // "0x" and upper-case digits, at least minDigits of them.
    void Hex(uint64_t value, int32_t minDigits);
    // 80 "=" and a line feed.
    void Rule();
};
