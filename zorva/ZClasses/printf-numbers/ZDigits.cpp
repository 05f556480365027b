/*
 * Writes unsigned integers as decimal, hexadecimal or octal text from right to left, so the number
 * of digits need not be known beforehand. Each function starts just before end and returns the
 * first character; the text runs from there up to end, without a NUL. The caller must leave room
 * below end: 20 bytes for the largest decimal value, 16 for hexadecimal and 22 for octal.
 */
#include "ZDigits.h"
#include "ZAscii.h"

#include <cstring>

namespace {

// "00" to "99": two digits per division.
constexpr char kPairs[201] = "00010203040506070809"
                             "10111213141516171819"
                             "20212223242526272829"
                             "30313233343536373839"
                             "40414243444546474849"
                             "50515253545556575859"
                             "60616263646566676869"
                             "70717273747576777879"
                             "80818283848586878889"
                             "90919293949596979899";

} // namespace

char* ZWriteDecimalBackwards(char* end, uint64_t value) {
    char* p = end;
    while (value >= 100) {
        uint64_t pair = value % 100;
        value /= 100;
        p -= 2;
        memcpy(p, kPairs + pair * 2, 2);
    }
    // One or two digits remain, and a lone one is written without a leading zero: 12345 goes out
    // as 45, 23, 1. Zero lands in the else branch as "0".
    if (value >= 10) {
        p -= 2;
        memcpy(p, kPairs + value * 2, 2);
    } else {
        *--p = char('0' + value);
    }
    return p;
}

char* ZWriteHexBackwards(char* end, uint64_t value, bool upper) {
    const char* alphabet = upper ? ZAscii::kHexUpper : ZAscii::kHexLower;
    char* p = end;
    // The body runs once even for zero, which gives "0".
    do {
        *--p = alphabet[value & 15];
        value >>= 4;
    } while (value);
    return p;
}

char* ZWriteOctalBackwards(char* end, uint64_t value) {
    char* p = end;
    do {
        *--p = char('0' + (value & 7));
        value >>= 3;
    } while (value);
    return p;
}
