// Text helpers of the account jobs: protocol transcript lines and the
// control-character test of credentials.
#pragma once

#include <cstdint>

#include "ZPrintf.h"
#include "ZString.h"

namespace EMProtocol {

// Lines longer than this are cut to kTranscriptKeep bytes and a note of
// how many bytes were left out.
constexpr int32_t kTranscriptMaxLine = 240;
constexpr int32_t kTranscriptKeep = 180;

// Appends bytes as transcript lines, each prefix + line + "\n". Lines break
// at CR LF, a lone CR or a lone LF; a break at the very end adds no empty
// line. Every occurrence of a non-empty secret becomes "********"; a line
// still longer than 240 bytes keeps its first 180 followed by
// " ... [+N bytes]". Null bytes or length 0 append nothing.
void AppendTranscriptLines(ZString& transcript, const char* prefix, const uint8_t* bytes,
                           int32_t length, const char* secret);

// Appends the printf-formatted text as it is (callers end lines with "\n").
void AppendFormat(ZString& transcript, const char* format, ...) ZPRINTF_CHECK(2, 3);

// True when the text holds a byte below 32 or the byte 127; false for null.
bool HasControlChars(const char* text);

// Bytes of a message's header block, the empty line that ends it (CR LF)
// included; all of them when there is none.
int64_t HeaderBlockLength(const uint8_t* bytes, int64_t length);

} // namespace EMProtocol
