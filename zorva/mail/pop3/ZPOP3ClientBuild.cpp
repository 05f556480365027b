// Command builders of the POP3 client engine.
#include "ZPOP3Client.h"

#include "ZMailLines.h"
#include "ZPrintf.h"

namespace {

// Each mask has the bit numbered by its State value set, and Allowed shifts the mask right by
// m_state. kStates12 is 6: in state 2, 6 >> 2 is 1 and the command passes; in state 0 the low bit
// of 6 is 0 and it is refused.
constexpr uint32_t kState1 = 1u << 1;
constexpr uint32_t kState2 = 1u << 2;
constexpr uint32_t kStates12 = kState1 | kState2;

} // namespace

ZBytes ZPOP3Client::Issue(uint32_t kind, bool multiLine, const ZStringView* pieces, int32_t count,
                          int32_t maxLine) {
    ZBytes line = ZMailJoinLine(pieces, count, maxLine);
    // A refused line returns before anything is changed, so the reply to the previous command is
    // still read correctly.
    if (line.IsNull()) return line;
    // The parser reads the next reply by these two fields alone. Only one command is remembered,
    // so its reply must be complete before the next one is issued.
    m_pending = kind;
    m_multiLine = multiLine;
    m_scan.active = false; // a new command: what is buffered is read afresh
    return line;
}

ZBytes ZPOP3Client::User(const char* name) {
    if (!Allowed(kState1)) return ZBytes();
    ZStringView pieces[] = {{"USER ", 5}, ZMailView(name)};
    return Issue(kPendingUser, false, pieces, 2, kMaxLoginLine);
}

// The line is assembled straight into its result; no copy of the password
// stays behind.
ZBytes ZPOP3Client::Pass(const char* password) {
    if (!Allowed(kState1)) return ZBytes();
    ZStringView pieces[] = {{"PASS ", 5}, ZMailView(password)};
    // A +OK to this kind moves the engine to state 2; the one to USER leaves it in state 1.
    return Issue(kPendingPass, false, pieces, 2, kMaxLoginLine);
}

ZBytes ZPOP3Client::Stat() {
    if (!Allowed(kState2)) return ZBytes();
    ZStringView pieces[] = {{"STAT", 4}};
    return Issue(kPendingStat, false, pieces, 1, kMaxLoginLine);
}

ZBytes ZPOP3Client::List() {
    if (!Allowed(kState2)) return ZBytes();
    ZStringView pieces[] = {{"LIST", 4}};
    // The true makes the parser wait for a body after +OK; a -ERR still completes with its status
    // line.
    return Issue(kPendingList, true, pieces, 1, kMaxLoginLine);
}

ZBytes ZPOP3Client::Retr(int32_t number) {
    if (!Allowed(kState2)) return ZBytes();
    // Room for the longest int, "-2147483648" with its closing zero (12 bytes). The piece only
    // points here, so the array must live until Issue has joined the line.
    char text[16];
    ZStringView pieces[] = {{"RETR ", 5}, {text, ZSnPrintf(text, sizeof text, "%d", number)}};
    // This kind alone makes the parser read an announced size and stream the body into its block.
    return Issue(kPendingRetr, true, pieces, 2, kMaxLoginLine);
}

ZBytes ZPOP3Client::Top(int32_t number, int32_t lines) {
    if (!Allowed(kState2)) return ZBytes();
    // Two ints of up to 11 characters, the space and the closing zero need 24 bytes.
    char text[32];
    ZStringView pieces[] = {{"TOP ", 4},
                            {text, ZSnPrintf(text, sizeof text, "%d %d", number, lines)}};
    return Issue(kPendingTop, true, pieces, 2, kMaxLoginLine);
}

ZBytes ZPOP3Client::Dele(int32_t number) {
    if (!Allowed(kState2)) return ZBytes();
    char text[16];
    ZStringView pieces[] = {{"DELE ", 5}, {text, ZSnPrintf(text, sizeof text, "%d", number)}};
    return Issue(kPendingDele, false, pieces, 2, kMaxLoginLine);
}

ZBytes ZPOP3Client::Uidl() {
    if (!Allowed(kState2)) return ZBytes();
    ZStringView pieces[] = {{"UIDL", 4}};
    return Issue(kPendingUidl, true, pieces, 1, kMaxLoginLine);
}

ZBytes ZPOP3Client::Capa() {
    if (!Allowed(kStates12)) return ZBytes();
    ZStringView pieces[] = {{"CAPA", 4}};
    return Issue(kPendingCapa, true, pieces, 1, kMaxLoginLine);
}

ZBytes ZPOP3Client::Quit() {
    if (!Allowed(kStates12)) return ZBytes();
    ZStringView pieces[] = {{"QUIT", 4}};
    // The state changes to kClosed only when the +OK is parsed, so the caller must still read the
    // reply.
    return Issue(kPendingQuit, false, pieces, 1, kMaxLoginLine);
}

ZBytes ZPOP3Client::Auth(const char* mechanism, const char* initialResponse) {
    if (!Allowed(kState1) || !ZMailIsAtom(mechanism)) return ZBytes();
    // Null and empty differ: null gives "AUTH PLAIN", an empty text "AUTH PLAIN =".
    if (!initialResponse) {
        ZStringView pieces[] = {{"AUTH ", 5}, ZMailView(mechanism)};
        return Issue(kPendingAuth, false, pieces, 2, kMaxSaslLine);
    }
    ZStringView initial = *initialResponse ? ZMailView(initialResponse) : ZStringView{"=", 1};
    ZStringView pieces[] = {{"AUTH ", 5}, ZMailView(mechanism), {" ", 1}, initial};
    return Issue(kPendingAuth, false, pieces, 4, kMaxSaslLine);
}

ZBytes ZPOP3Client::ContinuationLine(const char* text) {
    if (!Allowed(kStates12)) return ZBytes();
    ZStringView pieces[] = {ZMailView(text)};
    // Joined without Issue, so that kPendingAuth survives and the next challenge or the final +OK
    // is still read as the answer to AUTH.
    return ZMailJoinLine(pieces, 1, kMaxSaslLine);
}
