/*
 * Reads response heads and leaves the exchange ready for the body. Bytes gather in a buffer until
 * a blank line ends a head; interim heads are dropped, and the final one is parsed into the
 * response. AwaitContinue may run earlier, while the request body is held back, and passes what it
 * read through the client's m_leftover, which ReadHead uses up before it touches the wire. Reads
 * go through ReadCounted, which keeps the byte count and the first-byte times.
 */
#include "ZHttpExchange.h"

#include "ZHttpResponseHead.h"
#include "ZHttpText.h"

#include <cstring>

// Gives the offset just past the blank line, or -1 without one. A status line of 15 characters
// followed directly by the blank line gives 19.
static int32_t FindHeadEnd(const uint8_t* data, int32_t length) {
    for (int32_t i = 0; i + 3 < length; i++)
        if (data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n')
            return i + 4;
    return -1;
}

int32_t ZHttpExchange::ReadCounted(void* buffer, int32_t length, const ZNetDeadline& wait) {
    uint32_t waitMs = 0;
    // Once the deadline has passed the wire is not touched, and the caller sees the same result as
    // for a read that timed out.
    int32_t n = wait.NextWait(&waitMs) ? wire.Read(buffer, length, waitMs) : kZNetErrTimedOut;
    if (n > 0) {
        if (!client->m_bytesReceived) {
            int64_t now = client->NowMs();
            client->m_firstByteMs = now;
            response->timings[kZHttpTimeFirstByte] = int32_t(now - startMs);
            // sentMs is still 0 while AwaitContinue runs, so an answer that arrives before the
            // body is sent records no server wait.
            if (kind == kZHttpHeadPlain && sentMs > 0)
                response->timings[kZHttpTimeServerWait] = int32_t(now - sentMs);
        }
        client->m_bytesReceived = true;
        client->bytesReceived += uint64_t(n);
    }
    return n;
}

// A read that ended or failed: time-out 28; the end before any byte 52;
// anything else 56.
void ZHttpExchange::FailRead(int32_t result, bool bodyStarted) {
    if (result == kZNetErrTimedOut)
        client->SetErrorOnce(kZNetResultTimedOut);
    else if (result >= -1 && !bodyStarted && !client->m_bytesReceived)
        client->SetErrorOnce(kZNetResultNothingReceived);
    else
        client->SetErrorOnce(kZNetResultReceiveFailed);
}

int32_t ZHttpExchange::AwaitContinue(uint32_t waitMs) {
    client->m_leftover.Clear();
    // A read starts only while used is at most headerLimit, so the extra 2048 bytes leave room for
    // one full read.
    ZBytes buffer = ZBytes::WithSize(client->headerLimit + 2048, false);
    if (buffer.Size() == 0) return -1;
    int32_t used = 0;
    ZNetDeadline wait = deadline.Sooner(ZNetDeadline::In(waitMs));
    for (;;) {
        int32_t end = FindHeadEnd(buffer.Data(), used);
        if (end > 0) break;
        if (wait.Passed()) return 0;
        if (used > client->headerLimit) return -1;
        int32_t n = ReadCounted(buffer.WritableData() + used, 2048, wait);
        if (n == kZNetErrTimedOut) {
            // The part of a head that arrived is kept, so that ReadHead can go on from it after
            // the body is sent.
            client->m_leftover = buffer.Slice(0, used);
            return 0;
        }
        if (n <= 0) return n == 0 ? -1 : n;
        used += n;
    }
    // The head stays in the leftover bytes even when it is a 100; TakeFinalHead drops it later.
    client->m_leftover = buffer.Slice(0, used);
    int32_t status = 0;
    ZString version;
    if (!ZHttpParseStatusLine((const char*)buffer.Data(), used, &status, &version)) return -1;
    return status;
}

// Drops interim heads (1xx but 101) from the front; true once a final head
// is complete, its end in *headEnd.
bool ZHttpExchange::TakeFinalHead(ZBytes* buffer, int32_t* used, int32_t* headEnd) {
    for (;;) {
        int32_t end = FindHeadEnd(buffer->Data(), *used);
        if (end < 0) return false;
        int32_t status = 0;
        ZString version;
        bool valid = ZHttpParseStatusLine((const char*)buffer->Data(), end, &status, &version);
        // An unreadable status line counts as final, so that ParseHead reports the failure instead
        // of this loop waiting for more.
        if (!valid || status < 100 || status > 199 || status == 101) {
            *headEnd = end;
            return true;
        }
        uint8_t* data = buffer->WritableData();
        // Whatever follows the interim head moves to the front: with 250 bytes used and a head of
        // 25, 225 remain and the search starts again.
        memmove(data, data + end, size_t(*used - end));
        *used -= end;
    }
}

bool ZHttpExchange::ParseHead(const char* head, int32_t length) {
    if (!ZHttpParseStatusLine(head, length, &response->status, &response->version)) {
        client->SetErrorOnce(kZNetResultReceiveFailed);
        return false;
    }
    const char* firstEnd = ZHttpFindCrlf(head, head + length);
    const char* lines = firstEnd + 2;
    // Leaves out the status line and the closing blank line. A head of 19 bytes without headers
    // has its lines at 17, which gives -2 and is raised to 0.
    int32_t linesLength = int32_t(head + length - 4 - lines);
    if (linesLength < 0) linesLength = 0;
    response->headers = ZString::FromData(lines, linesLength);
    bool malformed = false;
    ZHttpParseResponseHeaders(lines, linesLength, response, &malformed);
    if (kind != kZHttpHeadPlain) ZHttpRereadTlsHeaders(lines, linesLength, response, &mustClose);
    if (malformed) {
        mustClose = true;
        client->SetErrorOnce(kZNetResultHttpsOnly);
        return false;
    }
    return true;
}

bool ZHttpExchange::ReadHead() {
    ZBytes buffer;
    int32_t used = 0;
    if (client->m_leftover.Size() > 0) {
        buffer = client->m_leftover;
        used = buffer.Size();
        client->m_leftover.Clear();
        if (!buffer.MakeUnique()) return client->SetErrorOnce(kZNetResultReceiveFailed), false;
    }
    int32_t headEnd = 0;
    while (!TakeFinalHead(&buffer, &used, &headEnd)) {
        // Checked only while no final head is complete, so the last read may carry the buffer past
        // the limit.
        if (used >= client->headerLimit)
            return client->SetErrorOnce(kZNetResultReceiveFailed), false;
        // Each read needs 4096 free bytes: an empty buffer grows to 4096, and with 1000 used the
        // need of 5096 takes it to 8192.
        if (buffer.Size() < used + 4096) {
            int32_t grown = buffer.Size() < 1024 ? 1024 : buffer.Size();
            while (grown < used + 4096)
                grown *= 2;
            if (!buffer.Resize(grown)) return client->SetErrorOnce(kZNetResultReceiveFailed), false;
        }
        int32_t n = ReadCounted(buffer.WritableData() + used, 4096, deadline);
        if (n <= 0) return FailRead(n, false), false;
        used += n;
    }
    if (!ParseHead((const char*)buffer.Data(), headEnd)) return false;
    // The whole buffer is kept, and the range from headEnd to used marks body bytes that arrived
    // with the head.
    pending = buffer;
    pendingStart = headEnd;
    pendingEnd = used;
    return true;
}
