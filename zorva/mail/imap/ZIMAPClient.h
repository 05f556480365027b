// The client side of IMAP4rev1 (RFC 3501) as a state machine without I/O.
// Builders return one command line (empty bytes: refused, nothing changed);
// the job writes it, then feeds what it reads to OnServerData until a
// response is complete. The engine numbers the tags ("A%03u"), checks that
// each tagged completion answers the last command or one of the pipelined
// commands still open (see Pipelined), collects the untagged
// lines of that response (without "* ", literals spliced in) and follows the
// protocol state. It does not interpret untagged data.
//
// Received data is scanned once: an incomplete response keeps its scan
// position between calls, literals are skipped by count, and the lines are
// put together only once the tagged line is in.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZMailRecvBuffer.h"
#include "ZString.h"

class ZIMAPClient {
public:
    enum State : uint32_t {
        kWaitingGreeting = 0,
        kNotAuthenticated = 1,
        kAuthenticated = 2,
        kSelected = 3,
        kLoggedOut = 4,
        kError = 5,
    };
    // What the last command was; decides the state change on a tagged OK.
    enum PendingKind : int32_t {
        kPendingOther = 0,
        kPendingLogin = 1,
        kPendingSelect = 2,
        kPendingLogout = 3,
        kPendingAuthenticate = 4,
        kPendingAppend = 5,
        kPendingPipelined = 6, // answered only through its open tag
    };
    // Results of OnServerData.
    enum Result : int32_t {
        kLoggedOutResult = 0, // state 4: nothing parsed
        kNeedMore = 1,        // nothing consumed
        kGreeting = 2,
        kOk = 3,
        kNo = 4,
        kBad = 5,
        kFailed = 6,       // error state, or input refused
        kContinuation = 7, // "+" while AUTHENTICATE or APPEND is pending
    };

    static constexpr uint32_t kReceiveCap = 67108864;     // 64 MiB
    static constexpr int32_t kMaxLiteral = 0x3FFFFFF;     // larger announcements are text
    static constexpr int32_t kDefaultUntaggedLimit = 64;  // lines kept per response
    static constexpr int32_t kMaxUntaggedLimit = 1048576; // what SetUntaggedLimit accepts
    static constexpr int32_t kMaxLine = 599;              // command lines, CRLF included
    static constexpr int32_t kMaxLoginLine = 699;
    static constexpr int32_t kMaxSaslLine = 8192; // AUTHENTICATE and continuation lines
    static constexpr int32_t kMaxPipelined = 64;  // pipelined commands open at once

    ZIMAPClient();
    // Wipes the whole receive buffer and the kept lines.
    ~ZIMAPClient();
    ZIMAPClient(const ZIMAPClient&) = delete;
    ZIMAPClient& operator=(const ZIMAPClient&) = delete;

    // The target takes over everything of the source, which is left as a
    // fresh engine; the target's old contents are destroyed (wiped). No-op
    // for one engine.
    static void MoveAssign(ZIMAPClient& target, ZIMAPClient& source);
    static void Swap(ZIMAPClient& a, ZIMAPClient& b);

    // --- Builders. Text arguments go in verbatim (null as empty): callers
    // quote where IMAP needs it. CR or LF in any argument, a wrong state or
    // an over-long line refuses the command. On success the tag counter
    // moves on and the pending kind is set.
    // States 1-3. name: 0x21-0x7E only ("UID" + "FETCH ..." for two words).
    ZBytes Command(const char* name, const char* arguments);
    // States 2, 3: Command whose tag stays open until its own completion,
    // so several can be written before the first answer. The untagged
    // lines gathered before a completion are published with it; callers
    // match them to their command by content (e.g. the UID of a FETCH).
    // Refused while kMaxPipelined are open.
    ZBytes Pipelined(const char* name, const char* arguments);
    ZBytes Login(const char* user, const char* password); // state 1
    // State 1. A null initial response sends none; an empty one sends "="
    // (RFC 4959). The server's "+" challenges come back as result 7.
    ZBytes Authenticate(const char* mechanism, const char* initialResponse);
    ZBytes Select(const char* mailbox);                       // states 2, 3
    ZBytes List(const char* reference, const char* pattern);  // states 2, 3; both quoted
    ZBytes Search(const char* criteria);                      // state 3
    ZBytes Fetch(const char* sequenceSet, const char* items); // state 3
    ZBytes Logout();                                          // states 1-3
    // States 2, 3: "APPEND mailbox (flags) {size}" with a synchronising
    // literal; empty flags leave the list out. After result 7 the caller
    // writes the size message bytes and then ContinuationLine("").
    ZBytes Append(const char* mailbox, const char* flags, uint32_t size);
    // A line without a tag (a SASL response, or the CRLF after a literal);
    // the tag counter does not move. States 1-3.
    ZBytes ContinuationLine(const char* text);

    // --- Parsing. Takes the bytes (null with length 0 parses what is
    // buffered); *consumed gets the bytes taken (0 on refusal, else length).
    // One call completes at most one response; bytes after it stay buffered.
    // After 3, 4, 5 (and 7) read the untagged lines and the status text.
    int32_t OnServerData(const uint8_t* bytes, int32_t length, int32_t* consumed);

    // Lets the response of the command now pending keep up to limit untagged
    // lines (a LIST of many mailboxes); back to 64 after its completion.
    void SetUntaggedLimit(int32_t limit);

    // Bytes received and not yet part of a completed response.
    uint32_t BufferedLength() const { return m_recv.length; }
    // Wipes and drops them: after STARTTLS nothing read before the upgrade
    // may be taken as the protected server's answer.
    void DiscardBuffered();

    uint32_t State() const { return m_state; }
    uint32_t TagCounter() const { return m_tagCounter; }
    const ZString& LastTag() const { return m_lastTag; }
    int32_t Pending() const { return m_pending; }
    // Pipelined commands not yet completed.
    int32_t OpenPipelined() const { return m_openCount; }
    const ZString& CompletedTag() const { return m_completedTag; }
    // Text of the last tagged response after its status word, or of the
    // last continuation request after "+".
    const ZString& StatusText() const { return m_statusText; }
    // The text after "BYE " of the last untagged BYE seen (a greeting, or a
    // line of any response, also one that never completed): why a server
    // that closes the connection did so. Empty when none came.
    const ZString& ByeText() const { return m_byeText; }
    int32_t UntaggedCount() const { return m_untaggedCount; }
    // Without its "* ", literal bytes spliced in; empty outside the count.
    const ZString& UntaggedLine(int32_t index) const;

private:
    struct Span {
        uint32_t start; // first byte after "* "
        uint32_t end;   // the final CR
    };
    struct Scan {
        bool active;
        uint32_t lineStart;  // the logical line being read
        uint32_t physStart;  // the physical line being read
        uint32_t searchFrom; // CR LF search resumes here
        uint32_t waitUntil;  // a literal ends here (0: none)
        int32_t kept;        // spans recorded for this response
    };

    ZBytes Issue(int32_t kind, const ZStringView* pieces, int32_t count, int32_t maxLine);
    bool Allowed(uint32_t mask) const { return (mask >> m_state) & 1; }
    int32_t Fail();
    void RestartScan();
    bool NextLine(uint32_t* lineEnd, uint32_t* next);
    int32_t ParseGreeting();
    int32_t ParseResponse();
    bool KeepSpan(uint32_t start, uint32_t end);
    void NoteBye(uint32_t start, uint32_t end);
    bool PublishKept();
    int32_t FinishTagged(uint32_t start, uint32_t end, uint32_t next);
    int32_t FinishContinuation(uint32_t start, uint32_t end, uint32_t next);
    bool CloseTag(ZStringView tag);
    void ClearLines();

    uint32_t m_state;
    uint32_t m_tagCounter;
    ZString m_lastTag;
    int32_t m_pending;
    ZMailRecvBuffer m_recv;
    ZString m_completedTag;
    ZString m_statusText;
    ZString m_byeText;
    ZString* m_lines;       // kept untagged lines of the last response
    int32_t m_lineCapacity; // slots in m_lines
    int32_t m_untaggedCount;
    int32_t m_untaggedLimit;
    Span* m_spans; // lines of the response being scanned
    int32_t m_spanCapacity;
    Scan m_scan;
    uint32_t m_open[kMaxPipelined]; // tag numbers of open pipelined commands
    int32_t m_openCount;
};

// "tag AUTHENTICATE PLAIN <initial response>\r\n", not bound to an engine.
// A null tag is "A1"; an empty tag or one with a byte outside 0x21-0x7E, or
// credentials PLAIN refuses, give empty bytes.
ZBytes ZIMAPBuildAuthenticatePlain(const char* tag, const char* user, const char* password,
                                   const char* authzid);
