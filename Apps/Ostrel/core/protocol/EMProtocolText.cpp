/*
 * Turns raw protocol bytes into readable transcript text, and scans text for control characters
 * and for the end of a mail header block. AppendTranscriptLines splits the bytes into lines; for
 * each one AppendOne masks the secret before AppendLine applies the length limit. That order
 * matters: cutting first could leave the beginning of a secret at the cut, where the search would
 * no longer match it. No state is kept between calls.
 */
#include "EMProtocolText.h"

#include "ZPrintf.h"

#include <cstdarg>

namespace {

constexpr char kMask[] = "********";

void AppendLine(ZString& transcript, const char* prefix, const char* line, int32_t length) {
    transcript.AppendCString(prefix);
    // A line of exactly 240 bytes is kept whole; one of 241 shows its first 180 bytes and "[+61
    // bytes]".
    if (length <= EMProtocol::kTranscriptMaxLine) {
        transcript.AppendRaw(length, line);
        transcript.AppendChar('\n');
        return;
    }
    transcript.AppendRaw(EMProtocol::kTranscriptKeep, line);
    char note[40];
    int32_t n =
        ZSnPrintf(note, sizeof note, " ... [+%d bytes]\n", length - EMProtocol::kTranscriptKeep);
    transcript.AppendRaw(n, note);
}

// The line with every occurrence of secret replaced by the mask.
ZString Masked(const char* line, int32_t length, const char* secret, int32_t secretLength) {
    ZString out;
    int32_t at = 0;
    for (;;) {
        int32_t found = ZString::SearchData(line + at, length - at, secret, secretLength);
        if (found < 0) break;
        out.AppendRaw(found, line + at);
        // sizeof counts the terminating zero as well, so one less gives the eight asterisks.
        out.AppendRaw(int32_t(sizeof kMask) - 1, kMask);
        // The search resumes after the match, and the loop ends only because this step moves
        // forward; AppendOne therefore calls Masked only with a secretLength above 0.
        at += found + secretLength;
    }
    out.AppendRaw(length - at, line + at);
    return out;
}

void AppendOne(ZString& transcript, const char* prefix, const char* line, int32_t length,
               const char* secret, int32_t secretLength) {
    if (secretLength > 0 && ZString::SearchData(line, length, secret, secretLength) >= 0) {
        ZString masked = Masked(line, length, secret, secretLength);
        AppendLine(transcript, prefix, masked.CStr(), masked.Length());
        masked.SecureClear();
        return;
    }
    AppendLine(transcript, prefix, line, length);
}

} // namespace

void EMProtocol::AppendTranscriptLines(ZString& transcript, const char* prefix,
                                       const uint8_t* bytes, int32_t length, const char* secret) {
    if (!bytes || length <= 0) return;
    if (!prefix) prefix = "";
    int32_t secretLength = secret ? ZString::StrLen(secret) : 0;
    const char* text = reinterpret_cast<const char*>(bytes);
    int32_t start = 0;
    while (start < length) {
        int32_t end = start;
        while (end < length && text[end] != '\r' && text[end] != '\n')
            end++;
        AppendOne(transcript, prefix, text + start, end - start, secret, secretLength);
        // CR LF is one break, so "a\r\nb" gives two lines, while "a\n\nb" gives three with an
        // empty one between.
        if (end < length && text[end] == '\r' && end + 1 < length && text[end + 1] == '\n') end++;
        start = end + 1;
    }
}

bool EMProtocol::HasControlChars(const char* text) {
    if (!text) return false;
    // Without the casts, bytes from 128 up would be negative where char is signed, and UTF-8 text
    // would count as control characters.
    for (const char* p = text; *p; p++)
        if (uint8_t(*p) < 32 || uint8_t(*p) == 127) return true;
    return false;
}

int64_t EMProtocol::HeaderBlockLength(const uint8_t* bytes, int64_t length) {
    for (int64_t i = 0; i + 3 < length; i++)
        if (bytes[i] == '\r' && bytes[i + 1] == '\n' && bytes[i + 2] == '\r' &&
            bytes[i + 3] == '\n')
            return i + 4;
    return length;
}

void EMProtocol::AppendFormat(ZString& transcript, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ZString line;
    ZString::FormatV(line, format, args);
    va_end(args);
    transcript.Append(line);
}
