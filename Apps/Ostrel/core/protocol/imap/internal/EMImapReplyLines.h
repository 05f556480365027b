// The untagged lines of an engine's last reply as one array (the strings
// share the engine's text blocks).
#pragma once

#include <cstdint>

#include "ZString.h"

class ZIMAPClient;

class EMImapReplyLines {
public:
    explicit EMImapReplyLines(const ZIMAPClient& engine);
    ~EMImapReplyLines();
    EMImapReplyLines(const EMImapReplyLines&) = delete;
    EMImapReplyLines& operator=(const EMImapReplyLines&) = delete;

    const ZString* Lines() const { return m_lines; }
    int32_t Count() const { return m_count; }

private:
    ZString* m_lines = nullptr;
    int32_t m_count = 0;
};
