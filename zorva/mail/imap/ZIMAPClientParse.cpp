// OnServerData: the greeting and tagged responses of the IMAP client engine.
#include "ZIMAPClient.h"

#include <cstring>
#include <new>

#include "ZAlloc.h"
#include "ZIMAPLines.h"
#include "ZPrintf.h"

namespace {

// The word of text starting at *at after any spaces; *at moves past it.
ZStringView NextWord(const ZString& text, int32_t* at) {
    // The result points into text and is valid only as long as that string is unchanged. For "* OK
    // hi" and *at 2 it is "OK" with *at 4; at the end of the text its length is 0.
    const char* s = text.CStr();
    int32_t n = text.Length(), i = *at;
    while (i < n && s[i] == ' ')
        i++;
    int32_t start = i;
    while (i < n && s[i] != ' ')
        i++;
    *at = i;
    return {s + start, i - start};
}

bool WordIs(const ZStringView& word, const char* expected) {
    int32_t n = ZString::StrLen(expected);
    // The comparison is case-sensitive, and the length test keeps "OKAY" from passing as "OK".
    return word.length == n && memcmp(word.text, expected, size_t(n)) == 0;
}

} // namespace

int32_t ZIMAPClient::OnServerData(const uint8_t* bytes, int32_t length, int32_t* consumed) {
    if (consumed) *consumed = 0;
    if (m_state == kError) return kFailed;
    if (m_state == kLoggedOut) return kLoggedOutResult;
    // Bad arguments are refused without entering the error state, unlike a failed append below.
    if (length < 0 || (!bytes && length > 0)) return kFailed;
    if (length > 0) {
        // A literal announced its size: grow once for all of it rather than
        // doubling (and copying) through every size on the way.
        if (m_scan.active && m_scan.waitUntil > m_recv.length &&
            !ZMailRecvBuffer::Reserve(m_recv, m_scan.waitUntil, kReceiveCap))
            return Fail();
        // The cap applies to all held bytes, so a response that is still incomplete at 64 MiB ends
        // the session in the error state.
        if (!ZMailRecvBuffer::Append(m_recv, bytes, uint32_t(length), kReceiveCap)) return Fail();
        // Set before parsing, so the bytes count as taken even if the parser then fails.
        if (consumed) *consumed = length;
    }
    if (m_recv.length == 0) return kNeedMore;
    return m_state == kWaitingGreeting ? ParseGreeting() : ParseResponse();
}

void ZIMAPClient::RestartScan() {
    // All offsets restart at 0, the first held byte, which must be the start of a response. Being
    // relative to Held(), they survive a move or growth of the buffer but not a Consume; the code
    // that consumes therefore clears active.
    m_scan = Scan();
    m_scan.active = true;
}

// The scan moves on from where the last call left it: a literal is skipped
// by its count, the CR LF search resumes where it stopped.
bool ZIMAPClient::NextLine(uint32_t* lineEnd, uint32_t* next) {
    // Finds the end of one logical line, which may span several physical lines joined by literals.
    // For "* 1 FETCH (BODY[] {5}", CR LF, "hello)", CR LF: the first CR is at 21, so waitUntil is
    // 21 + 2 + 5 = 28; the search resumes there and finds the CR at 29, giving lineEnd 29 and next
    // 31.
    const uint8_t* data = m_recv.Held();
    uint32_t length = m_recv.length;
    for (;;) {
        // Zero can mean no literal, because a real end lies at least 2 bytes in, after the
        // announcing CR LF.
        if (m_scan.waitUntil) {
            if (length < m_scan.waitUntil) return false;
            // Jumping past the literal keeps a CR LF inside it from ending the line. lineStart
            // stays, since the logical line goes on.
            m_scan.physStart = m_scan.searchFrom = m_scan.waitUntil;
            m_scan.waitUntil = 0;
        }
        int64_t cr = ZMailFindCrLf(data, m_scan.searchFrom, length);
        if (cr < 0) {
            // A CR at the very end may yet be followed by its LF.
            if (length > m_scan.searchFrom + 1) m_scan.searchFrom = length - 1;
            return false;
        }
        int32_t literal = ZIMAPLiteralLength(data, m_scan.physStart, uint32_t(cr));
        if (literal < 0) {
            *lineEnd = uint32_t(cr);
            *next = uint32_t(cr) + 2;
            return true;
        }
        // A literal length of at most 31 bits plus an offset under the 64 MiB cap cannot overflow
        // 32 bits.
        m_scan.waitUntil = uint32_t(cr) + 2 + uint32_t(literal);
    }
}

int32_t ZIMAPClient::ParseGreeting() {
    if (!m_scan.active) RestartScan();
    uint32_t end, next;
    if (!NextLine(&end, &next)) return kNeedMore;
    ZString line;
    bool joined = ZIMAPJoinLine(m_recv.Held(), 0, end, line);
    // Only after the join, which reads the line at offsets from the old front.
    ZMailRecvBuffer::Consume(m_recv, next);
    m_scan.active = false;
    if (!joined || line.Length() < 2 || line.CStr()[0] != '*' || line.CStr()[1] != ' ')
        return Fail();
    int32_t at = 2;
    ZStringView word = NextWord(line, &at);
    if (WordIs(word, "OK")) {
        m_state = kNotAuthenticated;
        return kGreeting;
    }
    if (WordIs(word, "PREAUTH")) {
        m_state = kAuthenticated;
        return kGreeting;
    }
    if (WordIs(word, "BYE")) {
        // The engine still fails on a BYE, but the reason is kept first: "* BYE too busy" leaves
        // "too busy" in m_byeText.
        while (at < line.Length() && line.CStr()[at] == ' ')
            at++;
        m_byeText = ZString::FromData(line.CStr() + at, line.Length() - at);
    }
    return Fail();
}

int32_t ZIMAPClient::ParseResponse() {
    if (!m_scan.active) RestartScan();
    // Stays valid throughout the loop, as nothing is appended or consumed until one of the Finish
    // methods runs.
    const uint8_t* data = m_recv.Held();
    uint32_t end, next;
    while (NextLine(&end, &next)) {
        uint32_t start = m_scan.lineStart;
        if (end - start >= 2 && data[start] == '*' && data[start + 1] == ' ') {
            if (!KeepSpan(start + 2, end)) return Fail();
            NoteBye(start + 2, end);
        } else if (end > start && data[start] == '+') {
            // With no such command pending, a "+" line is passed over and leaves the buffer
            // together with the response it stands in.
            if (m_pending == kPendingAuthenticate || m_pending == kPendingAppend)
                return FinishContinuation(start, end, next);
        } else {
            // Whatever has neither prefix is taken as a tagged line. An empty line lands here too
            // and ends in the error state, having no status word.
            return FinishTagged(start, end, next);
        }
        // kept is not reset, so the spans of the earlier lines remain part of this response.
        m_scan.lineStart = m_scan.physStart = m_scan.searchFrom = next;
    }
    return kNeedMore;
}

bool ZIMAPClient::KeepSpan(uint32_t start, uint32_t end) {
    if (m_scan.kept >= m_untaggedLimit) return true; // only the first lines are kept
    if (m_scan.kept == m_spanCapacity) {
        // Grows 64, 128, 256 and so on. If the reallocation fails, the old block and its capacity
        // are still in place for the destructor.
        int32_t capacity = m_spanCapacity ? m_spanCapacity * 2 : kDefaultUntaggedLimit;
        Span* spans = static_cast<Span*>(ZRealloc(m_spans, uint64_t(capacity) * sizeof(Span)));
        if (!spans) return false;
        m_spans = spans;
        m_spanCapacity = capacity;
    }
    // Offsets instead of pointers, since a later append may move the bytes before the response is
    // complete.
    m_spans[m_scan.kept++] = {start, end};
    return true;
}

void ZIMAPClient::NoteBye(uint32_t start, uint32_t end) {
    const uint8_t* data = m_recv.Held();
    // Also reached for lines beyond the untagged limit, because KeepSpan reports true for those.
    if (end - start < 4 || memcmp(data + start, "BYE ", 4) != 0) return;
    if (!ZIMAPJoinLine(data, start + 4, end, m_byeText)) m_byeText.Clear();
}

// Replaces the engine's untagged lines with those of the scanned response.
bool ZIMAPClient::PublishKept() {
    // Has to run before the response is consumed, as the spans count from the present front of the
    // buffer. The old lines are wiped first, so a larger array need not take them over.
    ClearLines();
    int32_t kept = m_scan.kept;
    if (kept > m_lineCapacity) {
        ZString* lines = static_cast<ZString*>(ZMalloc(uint64_t(kept) * sizeof(ZString)));
        if (!lines) return false;
        // Each slot must be a live ZString before it is assigned to or destroyed.
        for (int32_t i = 0; i < kept; i++)
            new (&lines[i]) ZString();
        for (int32_t i = 0; i < m_lineCapacity; i++)
            m_lines[i].~ZString();
        ZFree(m_lines);
        m_lines = lines;
        m_lineCapacity = kept;
    }
    const uint8_t* data = m_recv.Held();
    for (int32_t i = 0; i < kept; i++) {
        if (!ZIMAPJoinLine(data, m_spans[i].start, m_spans[i].end, m_lines[i])) return false;
        // Raised line by line, so that after a failed join only completed lines are counted.
        m_untaggedCount = i + 1;
    }
    return true;
}

int32_t ZIMAPClient::FinishTagged(uint32_t start, uint32_t end, uint32_t next) {
    ZString line;
    bool ok = PublishKept() && ZIMAPJoinLine(m_recv.Held(), start, end, line);
    ZMailRecvBuffer::Consume(m_recv, next);
    m_scan.active = false;
    // A raised limit holds for one tagged response, whether it succeeds or not.
    m_untaggedLimit = kDefaultUntaggedLimit;
    if (!ok) return Fail();
    int32_t at = 0;
    ZStringView tag = NextWord(line, &at);
    // Matches the last ordinary command. Pipelined ones are left to CloseTag, which accepts each
    // open tag once.
    bool last = m_pending != kPendingPipelined && tag.length == m_lastTag.Length() &&
                memcmp(tag.text, m_lastTag.CStr(), size_t(tag.length)) == 0;
    // CloseTag stands first so that it runs in any case and takes the tag off the open list.
    if (!CloseTag(tag) && !last) return Fail();
    ZStringView status = NextWord(line, &at);
    while (at < line.Length() && line.CStr()[at] == ' ')
        at++;
    m_completedTag = ZString::FromData(tag.text, tag.length);
    m_statusText.SecureClear();
    m_statusText = ZString::FromData(line.CStr() + at, line.Length() - at);
    int32_t result = WordIs(status, "OK")    ? kOk
                     : WordIs(status, "NO")  ? kNo
                     : WordIs(status, "BAD") ? kBad
                                             : kFailed;
    // tag and status point into line, so it is wiped only after both have been used.
    line.SecureClear();
    if (result == kFailed) return Fail();
    // last keeps the OK of an earlier pipelined command from completing, say, a SELECT that is
    // still pending.
    if (result == kOk && last) {
        if (m_pending == kPendingLogin || m_pending == kPendingAuthenticate)
            m_state = kAuthenticated;
        else if (m_pending == kPendingSelect)
            m_state = kSelected;
        else if (m_pending == kPendingLogout)
            m_state = kLoggedOut;
    }
    return result; // a NO or BAD never changes the state
}

// Removes tag from the open pipelined commands; false when it is not one.
bool ZIMAPClient::CloseTag(ZStringView tag) {
    for (int32_t i = 0; i < m_openCount; i++) {
        char open[16];
        // Must use the same format as Issue, or no tag would match.
        int32_t length = ZSnPrintf(open, sizeof open, "A%03u", m_open[i]);
        if (length != tag.length || memcmp(open, tag.text, size_t(length)) != 0) continue;
        // The last entry fills the gap, so order is not kept: closing 5 in 5, 6, 7 leaves 7, 6.
        m_open[i] = m_open[--m_openCount];
        return true;
    }
    return false;
}

// Works like FinishTagged, but the command stays pending: no tag is closed, the state does not
// change and a raised untagged limit remains. The lines published here are replaced when the
// tagged completion arrives.
int32_t ZIMAPClient::FinishContinuation(uint32_t start, uint32_t end, uint32_t next) {
    ZString line;
    // start + 1 steps over the "+"; with the spaces skipped below, "+ abc" gives the status text
    // "abc".
    bool ok = PublishKept() && ZIMAPJoinLine(m_recv.Held(), start + 1, end, line);
    ZMailRecvBuffer::Consume(m_recv, next);
    m_scan.active = false;
    if (!ok) return Fail();
    int32_t at = 0;
    while (at < line.Length() && line.CStr()[at] == ' ')
        at++;
    m_statusText.SecureClear();
    m_statusText = ZString::FromData(line.CStr() + at, line.Length() - at);
    line.SecureClear();
    return kContinuation;
}
