/*
 * Copies an engine's untagged lines into an owned array, so that the parsers taking lines and a
 * count also serve an engine's last reply; each overload keeps that array only for the length of
 * its call.
 */
#include "EMImapReplyLines.h"

#include "EMImapText.h"
#include "ZIMAPClient.h"

EMImapReplyLines::EMImapReplyLines(const ZIMAPClient& engine) {
    int32_t count = engine.UntaggedCount();
    // Without lines Lines() stays null and Count() 0, which the array form of DetectFolderRole
    // accepts.
    if (count <= 0) return;
    m_lines = new ZString[size_t(count)];
    m_count = count;
    for (int32_t i = 0; i < count; i++)
        m_lines[i] = engine.UntaggedLine(i);
}

EMImapReplyLines::~EMImapReplyLines() {
    delete[] m_lines;
}

void EMProtocol::DetectFolderRole(const ZIMAPClient& listReply, EMAccount* target) {
    EMImapReplyLines lines(listReply);
    DetectFolderRole(lines.Lines(), lines.Count(), target);
}

bool EMProtocol::ImapHasCapability(const ZIMAPClient& reply, const char* capability) {
    EMImapReplyLines lines(reply);
    return ImapHasCapability(lines.Lines(), lines.Count(), capability);
}

ZString EMProtocol::ImapAuthMechanisms(const ZIMAPClient& reply) {
    EMImapReplyLines lines(reply);
    return ImapAuthMechanisms(lines.Lines(), lines.Count());
}
