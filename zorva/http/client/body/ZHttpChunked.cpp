/*
 * Undoes chunked coding one state at a time, keeping all progress in members so that input may be
 * cut at any byte. Feed passes size-line bytes to SizeByte and trailer bytes to TrailerByte, and
 * hands chunk data to the sink in runs without copying. For "5 CRLF hello CRLF 0 CRLF CRLF" it
 * goes from size to data and back to size, then through the trailer states to done. Done and
 * failed are final: further calls consume nothing.
 */
#include "ZHttpChunked.h"

static int32_t HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ZHttpChunkedReader::EndSizeLine() {
    if (m_digits == 0) return false;
    // Tested before any data of the chunk reaches the sink. With m_maxBody 100 and m_total 90, a
    // chunk of 10 passes and one of 11 fails.
    if (m_maxBody > 0 && m_size > uint64_t(m_maxBody - m_total)) return false;
    m_state = kStateSizeLf;
    return true;
}

bool ZHttpChunkedReader::SizeByte(uint8_t c) {
    if (++m_lineLength > kMaxSizeLine) return false;
    switch (m_state) {
    case kStateSize: {
        int32_t v = HexValue(c);
        if (v >= 0) {
            // Checked before the shift, so m_size cannot exceed 2^63-1. For "1A" the size goes
            // from 1 to 1 * 16 + 10 = 26.
            if (m_size > (0x7fffffffffffffffULL >> 4)) return false;
            m_size = (m_size << 4) | uint64_t(v);
            m_digits++;
            return true;
        }
        if (c == ' ' || c == '\t') return m_digits > 0 ? (m_state = kStateBlank, true) : false;
        if (c == ';') return m_digits > 0 ? (m_state = kStateExtension, true) : false;
        return c == '\r' && EndSizeLine();
    }
    case kStateBlank:
        if (c == ' ' || c == '\t') return true;
        if (c == ';') return m_state = kStateExtension, true;
        return c == '\r' && EndSizeLine();
    case kStateExtension:
        return c != '\r' || EndSizeLine();
    default:
        return false;
    }
}

// Counts the CR and LF of the closing empty line too, so even a body without trailer lines needs a
// limit of at least 2.
bool ZHttpChunkedReader::CountTrailer() {
    return ++m_trailerBytes <= m_trailerLimit;
}

bool ZHttpChunkedReader::TrailerByte(uint8_t c) {
    if (!CountTrailer()) return false;
    switch (m_state) {
    case kStateTrailerStart:
        // A CR at the start of a line means the empty line that ends the body; another byte opens
        // a trailer line. The state is set even for a refused byte, since Feed then replaces it
        // with kStateFailed.
        m_state = c == '\r' ? kStateFinalLf : kStateTrailerLine;
        return c != '\n';
    case kStateTrailerLine:
        if (c == '\r') m_state = kStateTrailerLf;
        return c != '\n';
    case kStateTrailerLf:
        m_state = kStateTrailerStart;
        return c == '\n';
    case kStateFinalLf:
        m_state = kStateDone;
        return c == '\n';
    default:
        return false;
    }
}

ZHttpChunkedReader::Result ZHttpChunkedReader::Feed(const uint8_t* data, int32_t length, Sink sink,
                                                    void* user, int32_t* consumed) {
    int32_t i = 0;
    while (i < length && m_state != kStateDone && m_state != kStateFailed) {
        uint8_t c = data[i];
        bool ok = true;
        switch (m_state) {
        case kStateSize:
        case kStateBlank:
        case kStateExtension:
            ok = SizeByte(c);
            i++;
            break;
        case kStateSizeLf:
            ok = c == '\n';
            i++;
            m_lineLength = 0;
            m_state = m_size == 0 ? kStateTrailerStart : kStateData;
            break;
        case kStateData: {
            // Compared as 64-bit values, so a chunk larger than int32_t can hold is not cut to a
            // wrong length; the result is at most length - i.
            int32_t take = int32_t(uint64_t(length - i) < m_size ? uint64_t(length - i) : m_size);
            if (sink && !sink(data + i, take, user)) {
                *consumed = i + take;
                return kStopped;
            }
            m_total += take;
            m_size -= uint64_t(take);
            i += take;
            if (m_size == 0) m_state = kStateDataCr;
            break;
        }
        case kStateDataCr:
            ok = c == '\r';
            m_state = kStateDataLf;
            i++;
            break;
        case kStateDataLf:
            ok = c == '\n';
            m_state = kStateSize;
            // m_size is already 0 here because the data used it up; only the digit count needs a
            // reset for the next size line.
            m_digits = 0;
            i++;
            break;
        default:
            ok = TrailerByte(c);
            i++;
            break;
        }
        if (!ok) m_state = kStateFailed;
    }
    *consumed = i;
    if (m_state == kStateFailed) return kFailed;
    return m_state == kStateDone ? kDone : kMore;
}
