/*
 * Walks a comma-separated SCRAM message one segment at a time and copies out the first value whose
 * one-letter name matches.
 */
#include "ZSASL.h"

ZString ZSASL::ScramAttribute(const ZString& message, char letter) {
    const char* text = message.CStr();
    int32_t length = message.Length();
    int32_t at = 0;
    while (at < length) {
        int32_t end = at;
        while (end < length && text[end] != ',')
            end++;
        // Only the first "=" separates name and value, so base64 padding survives: "s=QQ==" gives
        // "QQ==". A bare "s=" gives an empty text, as if it were absent.
        if (end - at >= 2 && text[at] == letter && text[at + 1] == '=')
            return ZString::FromData(text + at + 2, end - at - 2);
        at = end + 1;
    }
    return ZString();
}
