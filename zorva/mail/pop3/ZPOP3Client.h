// The client side of POP3 (RFC 1939) as a state machine without I/O.
// Builders return one command line (empty bytes: refused, nothing changed);
// the job writes it, then feeds what it reads to OnServerData until a reply
// is complete. The engine reads the status line (+OK / -ERR), and for the
// commands whose positive reply is a list (LIST, RETR, UIDL, CAPA) the
// dot-terminated body, unstuffed.
//
// Lines end only at CR LF; a bare LF is body text. Received data is scanned
// once: while a body is incomplete the search for its terminator line keeps
// its position between calls. A RETR reply that announces its size has its
// complete lines unstuffed into the body's block as they come, so a message
// fed in pieces is held once and its pieces stay in a small receive buffer;
// other bodies are assembled once at the end.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZMailDotLine.h"
#include "ZMailRecvBuffer.h"
#include "ZString.h"

class ZPOP3Client {
public:
    enum State : uint32_t {
        kWaitingGreeting = 0,
        kAuthorization = 1,
        kTransaction = 2,
        kClosed = 3,
        kError = 4,
    };
    // The last command; decides how its reply is read and the state change.
    enum PendingKind : uint32_t {
        kPendingNone = 0,
        kPendingUser = 1,
        kPendingPass = 2,
        kPendingStat = 3,
        kPendingList = 4,
        kPendingRetr = 5,
        kPendingDele = 6,
        kPendingCapa = 7,
        kPendingUidl = 8,
        kPendingAuth = 9,
        kPendingQuit = 11,
        kPendingTop = 12,
    };
    // Results of OnServerData.
    enum Result : int32_t {
        kClosedResult = 0, // state 3: nothing parsed
        kNeedMore = 1,     // nothing consumed
        kGreeting = 2,     // positive greeting; state 1
        kOk = 3,           // single-line +OK
        kErr = 4,          // -ERR (a negative greeting ends the engine)
        kMultiLine = 5,    // +OK with its body complete
        kFailed = 6,       // error state, or input refused
        kContinuation = 7, // "+ challenge" while AUTH is pending
    };

    static constexpr uint32_t kReceiveCap = 67108864; // 64 MiB: whole messages
    static constexpr int32_t kMaxLoginLine = 299;     // USER and PASS, CR LF included
    static constexpr int32_t kMaxSaslLine = 8192;     // AUTH and continuation lines

    ZPOP3Client();
    // Wipes the receive buffer over its capacity, the body and the status.
    ~ZPOP3Client();
    ZPOP3Client(const ZPOP3Client&) = delete;
    ZPOP3Client& operator=(const ZPOP3Client&) = delete;

    // The target takes over everything of the source, which is left as a
    // fresh engine; the target's old contents are destroyed (wiped). No-op
    // for one engine.
    static void MoveAssign(ZPOP3Client& target, ZPOP3Client& source);
    static void Swap(ZPOP3Client& a, ZPOP3Client& b);

    // --- Builders. A wrong state, CR or LF in a text or an over-long line
    // refuse the command. Null texts count as empty.
    ZBytes User(const char* name);     // state 1; at most 299 bytes
    ZBytes Pass(const char* password); // state 1; at most 299 bytes
    ZBytes Stat();                     // state 2
    ZBytes List();                     // state 2; multi-line
    ZBytes Retr(int32_t number);       // state 2; multi-line
    ZBytes Dele(int32_t number);       // state 2
    ZBytes Uidl();                     // state 2; multi-line
    ZBytes Capa();                     // states 1, 2; multi-line (RFC 2449)
    ZBytes Quit();                     // states 1, 2
    // State 2; multi-line: the header block and the first `lines` lines of
    // the body.
    ZBytes Top(int32_t number, int32_t lines);
    // State 1 (RFC 5034). mechanism: 0x21-0x7E only. A null initial
    // response sends none; an empty one sends "=". The server's challenges
    // come back as result 7; a +OK moves to state 2.
    ZBytes Auth(const char* mechanism, const char* initialResponse);
    // A bare line: a SASL response, or "*" to cancel. States 1, 2; the
    // pending command stays.
    ZBytes ContinuationLine(const char* text);

    // --- Parsing. Takes the bytes (null with length 0 parses what is
    // buffered); *consumed gets the bytes taken (0 on refusal, else length).
    // One call completes at most one reply; bytes after it stay buffered.
    // After 3, 4, 5 and 7 read the status text, after 5 the body.
    int32_t OnServerData(const uint8_t* bytes, int32_t length, int32_t* consumed);

    // Bytes received and not yet part of a completed reply (lines of a RETR
    // body already moved into its block not counted).
    uint32_t BufferedLength() const { return m_recv.length; }
    // Wipes and drops them, with a body being assembled: after STLS nothing
    // read before the upgrade may be taken as the protected server's answer.
    void DiscardBuffered();

    uint32_t State() const { return m_state; }
    uint32_t Pending() const { return m_pending; }
    bool ExpectsMultiLine() const { return m_multiLine; }
    // Text of the last status line after "+OK" or "-ERR" and one space, or
    // of the last challenge after "+ ".
    const ZString& StatusText() const { return m_statusText; }
    bool LastReplyPositive() const { return m_positive; }
    // The last multi-line body, unstuffed, each line ending in CR LF; empty
    // after single-line replies.
    const ZBytes& Body() const { return m_body; }

private:
    // Progress through the reply being read, kept between calls.
    struct Scan {
        bool active;
        bool haveStatus;     // the status line is complete
        bool reserved;       // room for an announced message was made
        bool streaming;      // status line gone; body lines move out as they come
        uint32_t statusCr;   // its CR
        uint32_t searchFrom; // first byte not scanned yet
        uint32_t moved;      // bytes of the reply already taken out of m_recv
        uint32_t partLength; // bytes of m_part filled
        ZMailDotLine dot;    // the body's terminator line
    };

    ZBytes Issue(uint32_t kind, bool multiLine, const ZStringView* pieces, int32_t count,
                 int32_t maxLine);
    bool Allowed(uint32_t mask) const { return (mask >> m_state) & 1; }
    int32_t Fail();
    int32_t ParseReply();
    int32_t FinishSingle(bool positive, uint32_t textStart);
    int32_t FinishContinuation();
    int32_t FinishBody(uint32_t terminator);
    void SetStatus(uint32_t textStart);
    bool StartStreaming(uint32_t announced, uint32_t textStart);
    int32_t ContinueStreaming();
    bool MoveLines(uint32_t end);
    void DropPart();

    uint32_t m_state;
    uint32_t m_pending;
    bool m_multiLine;
    ZMailRecvBuffer m_recv;
    ZString m_statusText;
    bool m_positive;
    ZBytes m_body;
    ZBytes m_part;        // the RETR body being assembled while streaming
    ZString m_partStatus; // its status text, kept until the body completes
    Scan m_scan;
};

// "AUTH XOAUTH2 " with the SASL XOAUTH2 initial response and CR LF, for
// POP3 and SMTP alike. Empty when the response is (null user or token).
ZBytes ZBuildAuthXoauth2Command(const char* user, const char* token);
