// The hand-off frame a second launch sends to the running instance over
// the instance socket: the tag "OSTR", the text's length as 32 bits (most
// significant byte first) and the text: a launch argument or
// "__ACTIVATE__". The reader takes the bytes as they arrive.
#pragma once

#include <cstdint>

#include "ZBytesBuilder.h"
#include "ZString.h"

constexpr int32_t kEMHandoffMaxText = 64 * 1024;
constexpr char kEMHandoffActivate[] = "__ACTIVATE__";

// The whole frame for a text; false when it is too long.
bool EMHandoffFrameBuild(ZString& out, const char* text, int32_t length);

class EMHandoffFrameReader {
public:
    enum Status { kNeedMore, kDone, kBad };

    // Takes the next bytes; after kDone or kBad it takes nothing more.
    // Bad: another tag, a length over kEMHandoffMaxText, a NUL in the text
    // or bytes beyond the frame.
    Status Feed(const uint8_t* data, int32_t length);
    Status State() const { return m_status; }
    // The text once done.
    const ZString& Text() const { return m_text; }

private:
    uint8_t m_head[8] = {};
    int32_t m_headBytes = 0;
    int64_t m_length = -1;
    ZString m_text;
    Status m_status = kNeedMore;
};
