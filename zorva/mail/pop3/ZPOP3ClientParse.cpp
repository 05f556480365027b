// OnServerData: status lines and dot-terminated bodies of the POP3 client.
#include "ZPOP3Client.h"

#include <cstring>

#include "ZMailDotLine.h"
#include "ZMailLines.h"

namespace {

enum StatusKind { kBad, kPositive, kNegative, kChallenge };

bool StartsWith(const uint8_t* data, uint32_t length, const char* prefix, uint32_t n) {
    return length >= n && memcmp(data, prefix, n) == 0;
}

// What the status line [0, cr) is; *text gets where its text starts.
StatusKind Classify(const uint8_t* line, uint32_t cr, bool challengeAllowed, uint32_t* text) {
    if (StartsWith(line, cr, "+OK", 3)) {
        *text = cr > 3 && line[3] == ' ' ? 4 : 3;
        return kPositive;
    }
    if (StartsWith(line, cr, "-ERR", 4)) {
        *text = cr > 4 && line[4] == ' ' ? 5 : 4;
        return kNegative;
    }
    if (challengeAllowed && cr >= 1 && line[0] == '+' && (cr == 1 || line[1] == ' ')) {
        *text = cr > 1 ? 2 : 1;
        return kChallenge;
    }
    return kBad;
}

// The leading decimal number of the status text ("+OK 1234 octets"), or 0.
uint32_t AnnouncedSize(const uint8_t* text, uint32_t length) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; i++) {
        value = value * 10 + (text[i] - '0');
        if (value > ZPOP3Client::kReceiveCap) return ZPOP3Client::kReceiveCap;
    }
    return uint32_t(value);
}

// Copies the body lines [from, end) to out, dropping the leading dot of
// every line that starts with one. Lines start at from and after CR LF.
// The bytes written.
uint32_t Unstuff(const uint8_t* data, uint32_t from, uint32_t end, uint8_t* out) {
    uint8_t* start = out;
    uint32_t at = from;
    while (at < end) {
        if (data[at] == '.') at++;
        uint32_t next = end;
        for (uint32_t look = at; look < end;) {
            const void* lf = memchr(data + look, '\n', end - look);
            if (!lf) break;
            uint32_t i = uint32_t(static_cast<const uint8_t*>(lf) - data);
            if (i > at && data[i - 1] == '\r') {
                next = i + 1;
                break;
            }
            look = i + 1;
        }
        memcpy(out, data + at, next - at);
        out += next - at;
        at = next;
    }
    return uint32_t(out - start);
}

// Just past the last CR LF in data[0, length) whose LF lies at or after
// from, or 0 when there is none.
uint32_t LastLineEnd(const uint8_t* data, uint32_t from, uint32_t length) {
    for (uint32_t at = length; at > from;) {
        const void* lf = memrchr(data + from, '\n', at - from);
        if (!lf) return 0;
        uint32_t i = uint32_t(static_cast<const uint8_t*>(lf) - data);
        if (i > 0 && data[i - 1] == '\r') return i + 1;
        at = i;
    }
    return 0;
}

// A block of exactly size bytes holding the first `keep` of block's; the
// old block's bytes before `keep`, the only ones written, are wiped. False
// when memory fails (block unchanged).
bool Rehome(ZBytes& block, uint32_t keep, uint32_t size) {
    ZBytes fresh = ZBytes::WithSize(int32_t(size), false);
    if (fresh.IsNull()) return false;
    if (keep) memcpy(fresh.WritableData(), block.Data(), keep);
    block.Truncate(keep);
    block.SecureRelease();
    block = static_cast<ZBytes&&>(fresh);
    return true;
}

} // namespace

int32_t ZPOP3Client::OnServerData(const uint8_t* bytes, int32_t length, int32_t* consumed) {
    if (consumed) *consumed = 0;
    if (m_state == kError) return kFailed;
    if (m_state == kClosed) return kClosedResult;
    if (length < 0 || (!bytes && length > 0)) return kFailed;
    if (length > 0) {
        // Lines already moved into a RETR body count against the cap as if held.
        if (m_scan.active && m_scan.streaming &&
            uint64_t(m_scan.moved) + m_recv.length + uint32_t(length) > kReceiveCap)
            return Fail();
        if (!ZMailRecvBuffer::Append(m_recv, bytes, uint32_t(length), kReceiveCap)) return Fail();
        if (consumed) *consumed = length;
    }
    if (m_recv.length == 0) return kNeedMore;
    return ParseReply();
}

int32_t ZPOP3Client::ParseReply() {
    if (!m_scan.active) m_scan = Scan{true, false, false, false, 0, 0, 0, 0, ZMailDotLine()};
    if (m_scan.streaming) return ContinueStreaming();
    const uint8_t* data = m_recv.Held();
    if (!m_scan.haveStatus) {
        int64_t cr = ZMailFindCrLf(data, m_scan.searchFrom, m_recv.length);
        if (cr < 0) {
            // A CR at the very end may yet be followed by its LF.
            if (m_recv.length > m_scan.searchFrom + 1) m_scan.searchFrom = m_recv.length - 1;
            return kNeedMore;
        }
        m_scan.haveStatus = true;
        m_scan.statusCr = uint32_t(cr);
        m_scan.searchFrom = uint32_t(cr) + 2; // the body's first line
        m_scan.dot.Start();
    }
    bool challengeAllowed = m_state == kAuthorization && m_pending == kPendingAuth;
    uint32_t text = 0;
    StatusKind kind = Classify(data, m_scan.statusCr, challengeAllowed, &text);
    if (kind == kBad) return Fail();
    if (kind == kChallenge) return FinishContinuation();
    if (m_state == kWaitingGreeting || kind == kNegative || !m_multiLine)
        return FinishSingle(kind == kPositive, text);
    if (m_pending == kPendingRetr && !m_scan.reserved) {
        // A RETR reply announces its size: the body's block is made once for
        // all of it, and its lines go there as they come.
        m_scan.reserved = true;
        uint32_t announced = AnnouncedSize(data + text, m_scan.statusCr - text);
        if (announced) return StartStreaming(announced, text) ? ContinueStreaming() : Fail();
    }
    // Each byte is scanned once, however the reply arrives.
    const uint8_t* from = m_recv.Held() + m_scan.searchFrom;
    int64_t end = m_scan.dot.Scan(from, m_recv.length - m_scan.searchFrom);
    if (end < 0) {
        m_scan.searchFrom = m_recv.length;
        return kNeedMore;
    }
    SetStatus(text);
    return FinishBody(m_scan.searchFrom + uint32_t(end) - 3);
}

void ZPOP3Client::SetStatus(uint32_t textStart) {
    const char* line = reinterpret_cast<const char*>(m_recv.Held());
    m_statusText.SecureClear();
    m_statusText = ZString::FromData(line + textStart, int32_t(m_scan.statusCr - textStart));
}

int32_t ZPOP3Client::FinishSingle(bool positive, uint32_t textStart) {
    SetStatus(textStart);
    m_positive = positive;
    m_body.SecureRelease();
    ZMailRecvBuffer::Consume(m_recv, m_scan.statusCr + 2);
    m_scan.active = false;
    if (m_state == kWaitingGreeting) {
        if (!positive) {
            m_state = kError;
            return kErr;
        }
        m_state = kAuthorization;
        return kGreeting;
    }
    if (!positive) return kErr; // also a -ERR to LIST or RETR: no body follows
    if (m_pending == kPendingPass || m_pending == kPendingAuth) m_state = kTransaction;
    if (m_pending == kPendingQuit) m_state = kClosed;
    return kOk;
}

int32_t ZPOP3Client::FinishContinuation() {
    SetStatus(m_scan.statusCr > 1 ? 2 : 1);
    ZMailRecvBuffer::Consume(m_recv, m_scan.statusCr + 2);
    m_scan.active = false;
    return kContinuation;
}

// The body is the bytes between the status line and the terminator line,
// each stuffed line without its first dot; it is sized exactly, since the
// scan counted the stuffed lines.
int32_t ZPOP3Client::FinishBody(uint32_t terminator) {
    const uint8_t* data = m_recv.Held();
    uint32_t start = m_scan.statusCr + 2;
    uint32_t size = terminator - start - m_scan.dot.stuffed;
    ZBytes body;
    if (size > 0) {
        body = ZBytes::WithSize(int32_t(size), false);
        if (body.IsNull()) return Fail();
        if (m_scan.dot.stuffed == 0)
            memcpy(body.WritableData(), data + start, size);
        else
            Unstuff(data, start, terminator, body.WritableData());
    }
    m_body.SecureRelease();
    m_body = static_cast<ZBytes&&>(body);
    m_positive = true;
    ZMailRecvBuffer::Consume(m_recv, terminator + 3);
    m_scan.active = false;
    return kMultiLine;
}

bool ZPOP3Client::StartStreaming(uint32_t announced, uint32_t textStart) {
    const char* line = reinterpret_cast<const char*>(m_recv.Held());
    m_partStatus.SecureClear();
    m_partStatus = ZString::FromData(line + textStart, int32_t(m_scan.statusCr - textStart));
    m_part.SecureRelease();
    m_part = ZBytes::WithSize(int32_t(announced), false);
    if (m_part.IsNull()) return false;
    uint32_t statusLine = m_scan.statusCr + 2;
    ZMailRecvBuffer::Consume(m_recv, statusLine);
    m_scan.streaming = true;
    m_scan.moved = statusLine;
    m_scan.searchFrom -= statusLine;
    m_scan.partLength = 0;
    return true;
}

// Unstuffs the complete lines [0, end) of the held bytes into the body's
// block, growing it when the server sends more than it announced, and
// drops them from the receive buffer.
bool ZPOP3Client::MoveLines(uint32_t end) {
    if (end == 0) return true;
    uint64_t needed = uint64_t(m_scan.partLength) + end;
    uint32_t size = uint32_t(m_part.Size());
    if (needed > size) {
        uint64_t grown = uint64_t(size) * 2 > needed ? uint64_t(size) * 2 : needed;
        if (grown > kReceiveCap) grown = kReceiveCap;
        if (!Rehome(m_part, m_scan.partLength, uint32_t(grown))) return false;
    }
    m_scan.partLength += Unstuff(m_recv.Held(), 0, end, m_part.WritableData() + m_scan.partLength);
    ZMailRecvBuffer::Consume(m_recv, end);
    m_scan.moved += end;
    m_scan.searchFrom -= end;
    return true;
}

int32_t ZPOP3Client::ContinueStreaming() {
    const uint8_t* data = m_recv.Held();
    int64_t end = m_scan.dot.Scan(data + m_scan.searchFrom, m_recv.length - m_scan.searchFrom);
    if (end < 0) {
        // Complete lines move on; a partial one waits for its end. Everything
        // before the new bytes is one partial line, so only they are searched.
        uint32_t lineEnd = LastLineEnd(data, m_scan.searchFrom, m_recv.length);
        m_scan.searchFrom = m_recv.length;
        return MoveLines(lineEnd) ? kNeedMore : Fail();
    }
    uint32_t terminator = m_scan.searchFrom + uint32_t(end) - 3;
    if (!MoveLines(terminator)) return Fail();
    uint32_t length = m_scan.partLength;
    if (length == 0) {
        m_part.SecureRelease();
    } else if (uint64_t(length) + length / 8 + 4096 < uint64_t(m_part.Size())) {
        // A block much larger than the body (an over-announced size) is not kept.
        if (!Rehome(m_part, length, length)) return Fail();
    } else {
        m_part.Truncate(length);
    }
    m_body.SecureRelease();
    m_body = static_cast<ZBytes&&>(m_part);
    m_statusText.SecureClear();
    m_statusText.Swap(m_partStatus);
    m_positive = true;
    ZMailRecvBuffer::Consume(m_recv, 3);
    m_scan.active = false;
    return kMultiLine;
}
