// A minimal in-process POP3 server as a state machine without I/O, the peer
// of ZPOP3Client for accounts that never touch the network. It holds up to
// 32 messages with deletion marks, checks one user name and password when
// they were set, and answers USER, PASS, STAT, LIST, RETR, DELE, RSET, NOOP
// and QUIT. Marked messages stay stored after QUIT.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZMailCredentials.h"
#include "ZMailRecvBuffer.h"
#include "ZString.h"

class ZPOP3Server {
public:
    enum State : uint32_t {
        kAuthorization = 0,
        kTransaction = 1,
        kClosed = 2,
        kError = 3,
    };
    // Results of OnClientData.
    enum Result : int32_t {
        kClosedResult = 0, // nothing parsed
        kNeedMore = 1,     // no complete command line buffered
        kHandled = 2,      // one command answered
        kQuit = 3,         // QUIT answered; closed
        kFailed = 4,       // error state, no reply
    };

    static constexpr int32_t kMaxMessages = 32;
    static constexpr uint32_t kReceiveCap = 1048576;

    ZPOP3Server();
    // Wipes the password and the whole receive buffer.
    ~ZPOP3Server();
    ZPOP3Server(const ZPOP3Server&) = delete;
    ZPOP3Server& operator=(const ZPOP3Server&) = delete;

    // From now on PASS must follow a USER with exactly this user
    // (case-sensitive) and carry this password (constant-time check). Null
    // texts count as empty.
    void SetCredentials(const char* user, const char* password);
    // Shares the bytes, unmarked; a 33rd message is dropped silently.
    void AddMessage(const ZBytes& message);
    // "+OK POP3 server ready\r\n", sent first by the caller.
    static ZBytes Greeting();

    // Takes the bytes (null with length 0 handles what is buffered) and
    // answers at most one command line; *reply is emptied at entry,
    // *consumed gets the bytes taken (0 on refusal, else length). Every line
    // but USER is wiped once used.
    int32_t OnClientData(const uint8_t* bytes, int32_t length, ZBytes* reply, int32_t* consumed);

    uint32_t State() const { return m_state; }
    int32_t MessageCount() const { return m_messageCount; }
    bool IsMarked(int32_t number) const;

private:
    int32_t Fail();
    ZBytes Authorization(const char* command, const ZString& argument, int32_t* result);
    ZBytes Transaction(const char* command, int32_t number, int32_t* result);
    bool CheckPass(const ZString& argument) const;
    bool Live(int32_t number) const;
    ZBytes Stat() const;
    ZBytes ListAll() const;
    ZBytes Retr(int32_t number) const;

    uint32_t m_state;
    ZMailRecvBuffer m_recv;
    uint32_t m_searchFrom; // CR LF search resumes here
    ZMailCredentials m_credentials;
    ZString m_userName; // from the last USER
    bool m_userGiven;
    ZBytes m_messages[kMaxMessages];
    uint8_t m_marks[kMaxMessages];
    int32_t m_messageCount;
};
