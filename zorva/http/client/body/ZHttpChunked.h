// ZHttpChunkedReader: the chunked transfer coding (RFC 9112 section 7.1)
// undone as bytes arrive, in any split. A size line is hex digits (at least
// one, at most 2^63-1), optional blanks and an optional ";" extension, then
// CRLF; data is followed by CRLF; size 0 ends the body, then trailer lines
// up to the empty line are read and dropped.
#pragma once

#include <cstdint>

class ZHttpChunkedReader {
public:
    static constexpr int32_t kMaxSizeLine = 1024;

    // Receives each run of body data; false stops the transfer.
    using Sink = bool (*)(const uint8_t* data, int32_t length, void* user);

    // maxBody 0: no limit; a chunk taking the body beyond it fails.
    // trailerLimit: bytes of trailer lines allowed.
    ZHttpChunkedReader(int64_t maxBody, int32_t trailerLimit)
        : m_maxBody(maxBody), m_trailerLimit(trailerLimit) {}

    enum Result : int32_t { kMore = 0, kDone = 1, kFailed = -1, kStopped = -2 };

    // Consumes input up to the body's end. *consumed tells how many bytes
    // were used (bytes after the end belong to the next response).
    Result Feed(const uint8_t* data, int32_t length, Sink sink, void* user, int32_t* consumed);

private:
    enum State : uint8_t {
        kStateSize,
        kStateBlank,
        kStateExtension,
        kStateSizeLf,
        kStateData,
        kStateDataCr,
        kStateDataLf,
        kStateTrailerStart,
        kStateTrailerLine,
        kStateTrailerLf,
        kStateFinalLf,
        kStateDone,
        kStateFailed,
    };

    bool SizeByte(uint8_t c);
    bool EndSizeLine();
    bool TrailerByte(uint8_t c);
    bool CountTrailer();

    int64_t m_maxBody;
    int32_t m_trailerLimit;
    State m_state = kStateSize;
    uint64_t m_size = 0;
    int32_t m_digits = 0;
    int32_t m_lineLength = 0;
    int32_t m_trailerBytes = 0;
    int64_t m_total = 0;
};
