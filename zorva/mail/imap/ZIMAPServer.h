// A minimal in-process IMAP4rev1 server as a state machine without I/O, the
// peer of ZIMAPClient for accounts that never touch the network. It holds up
// to 32 messages, checks one user name and password when they were set, and
// answers LOGIN, SELECT/EXAMINE, FETCH n, NOOP and LOGOUT with fixed texts;
// any other command is acknowledged once logged in. No folders, flags, UIDs
// or search.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZMailCredentials.h"
#include "ZMailRecvBuffer.h"
#include "ZString.h"

class ZIMAPServer {
public:
    enum State : uint32_t {
        kNotAuthenticated = 0,
        kAuthenticated = 1,
        kSelected = 2,
        kLoggedOut = 3,
        kError = 4,
    };
    // Results of OnClientData.
    enum Result : int32_t {
        kLoggedOutResult = 0, // nothing parsed
        kNeedMore = 1,        // no complete command line buffered
        kHandled = 2,         // one command answered
        kLogout = 3,          // LOGOUT answered; logged out
        kFailed = 4,          // error state, no reply
    };

    static constexpr int32_t kMaxMessages = 32;
    static constexpr uint32_t kReceiveCap = 1048576;

    ZIMAPServer();
    // Wipes the password and the whole receive buffer.
    ~ZIMAPServer();
    ZIMAPServer(const ZIMAPServer&) = delete;
    ZIMAPServer& operator=(const ZIMAPServer&) = delete;

    // From now on LOGIN must carry exactly this user (case-sensitive) and
    // password (constant-time check). Null texts count as empty.
    void SetCredentials(const char* user, const char* password);
    // Shares the bytes; a 33rd message is dropped silently.
    void AddMessage(const ZBytes& message);
    // "* OK IMAP4rev1 server ready\r\n", sent first by the caller.
    static ZBytes Greeting();

    // Takes the bytes (null with length 0 handles what is buffered) and
    // answers at most one command line; *reply is emptied at entry,
    // *consumed gets the bytes taken (0 on refusal, else length).
    int32_t OnClientData(const uint8_t* bytes, int32_t length, ZBytes* reply, int32_t* consumed);

    uint32_t State() const { return m_state; }
    int32_t MessageCount() const { return m_messageCount; }

private:
    int32_t Fail();
    ZBytes Dispatch(const ZString& tag, const char* command, const ZString& arguments,
                    int32_t* result);
    ZBytes Login(const ZString& tag, const ZString& arguments);
    ZBytes Select(const ZString& tag, const char* command);
    ZBytes FetchReply(const ZString& tag, const ZString& arguments);
    bool CheckLogin(const ZString& arguments) const;

    uint32_t m_state;
    ZMailRecvBuffer m_recv;
    uint32_t m_searchFrom; // CR LF search resumes here
    ZMailCredentials m_credentials;
    ZBytes m_messages[kMaxMessages];
    int32_t m_messageCount;
};
