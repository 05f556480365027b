// Command builders of the IMAP client engine.
#include "ZIMAPClient.h"

#include <cstring>

#include "ZMailLines.h"
#include "ZPrintf.h"
#include "ZSecureZero.h"

namespace {

// Bit n stands for state n, as Allowed shifts the mask right by m_state. States 1 to 3 give binary
// 1110.
constexpr uint32_t kStates123 = 1u << 1 | 1u << 2 | 1u << 3;
constexpr uint32_t kStates23 = 1u << 2 | 1u << 3;
constexpr uint32_t kState1 = 1u << 1;
constexpr uint32_t kState3 = 1u << 3;

} // namespace

// Common end of the tagged builders. The line is made with the next tag number, but counter, last
// tag and pending kind change only after the join succeeded, so a refused command uses up no
// number.
ZBytes ZIMAPClient::Issue(int32_t kind, const ZStringView* pieces, int32_t count, int32_t maxLine) {
    char tag[16];
    // Three digits are a minimum: A001, A999, then A1000. The largest 32-bit number takes 11
    // characters and fits.
    int32_t tagLength = ZSnPrintf(tag, sizeof tag, "A%03u", m_tagCounter + 1);
    ZStringView all[12];
    // Two of the 12 slots go to the tag and the space after it, which leaves 10 for pieces.
    if (count > 10 || tagLength <= 0) return ZBytes();
    all[0] = {tag, tagLength};
    all[1] = {" ", 1};
    for (int32_t i = 0; i < count; i++)
        all[i + 2] = pieces[i];
    ZBytes line = ZMailJoinLine(all, count + 2, maxLine);
    if (line.IsNull()) return line;
    m_tagCounter++;
    // FinishTagged compares against this one tag, so a command that is not pipelined must be
    // completed before the next one is issued, or its answer puts the engine in the error state.
    m_lastTag = ZString::FromData(tag, tagLength);
    m_pending = kind;
    m_scan.active = false; // a new command: what is buffered is read afresh
    return line;
}

ZBytes ZIMAPClient::Command(const char* name, const char* arguments) {
    if (!Allowed(kStates123) || !ZMailIsAtom(name)) return ZBytes();
    // Without arguments the separating space is left out too: "A001 NOOP" and CR LF, 11 bytes.
    // Since the kind is kPendingOther, an OK leaves the state alone even if the name is SELECT or
    // LOGOUT.
    if (!arguments || !*arguments) {
        ZStringView pieces[] = {ZMailView(name)};
        return Issue(kPendingOther, pieces, 1, kMaxLine);
    }
    ZStringView pieces[] = {ZMailView(name), {" ", 1}, ZMailView(arguments)};
    return Issue(kPendingOther, pieces, 3, kMaxLine);
}

ZBytes ZIMAPClient::Pipelined(const char* name, const char* arguments) {
    // Tested before Command, which would also accept state 1 and would use up a tag before a full
    // table was noticed.
    if (!Allowed(kStates23) || m_openCount >= kMaxPipelined) return ZBytes();
    ZBytes line = Command(name, arguments);
    if (line.IsNull()) return line;
    // Issue has just raised the counter, so it now holds this command's own number.
    m_open[m_openCount++] = m_tagCounter;
    // Replaces the kPendingOther set by Issue, so that the tag is matched through m_open and not
    // as the last tag as well.
    m_pending = kPendingPipelined;
    return line;
}

ZBytes ZIMAPClient::Login(const char* user, const char* password) {
    if (!Allowed(kState1)) return ZBytes();
    ZStringView pieces[] = {{"LOGIN ", 6}, ZMailView(user), {" ", 1}, ZMailView(password)};
    // The state stays at 1 until the tagged OK arrives; kPendingLogin tells FinishTagged to move
    // it to kAuthenticated.
    return Issue(kPendingLogin, pieces, 4, kMaxLoginLine);
}

ZBytes ZIMAPClient::Authenticate(const char* mechanism, const char* initialResponse) {
    // The atom check keeps spaces out of the mechanism, so it cannot run into the initial
    // response.
    if (!Allowed(kState1) || !ZMailIsAtom(mechanism)) return ZBytes();
    if (!initialResponse) {
        ZStringView pieces[] = {{"AUTHENTICATE ", 13}, ZMailView(mechanism)};
        return Issue(kPendingAuthenticate, pieces, 2, kMaxSaslLine);
    }
    ZStringView initial = *initialResponse ? ZMailView(initialResponse) : ZStringView{"=", 1};
    ZStringView pieces[] = {{"AUTHENTICATE ", 13}, ZMailView(mechanism), {" ", 1}, initial};
    return Issue(kPendingAuthenticate, pieces, 4, kMaxSaslLine);
}

ZBytes ZIMAPClient::Select(const char* mailbox) {
    if (!Allowed(kStates23)) return ZBytes();
    ZStringView pieces[] = {{"SELECT ", 7}, ZMailView(mailbox)};
    return Issue(kPendingSelect, pieces, 2, kMaxLine);
}

ZBytes ZIMAPClient::List(const char* reference, const char* pattern) {
    if (!Allowed(kStates23)) return ZBytes();
    // The quotes are added here, so callers pass bare text. A null reference and the pattern *
    // give: LIST "" "*".
    ZStringView pieces[] = {
        {"LIST \"", 6}, ZMailView(reference), {"\" \"", 3}, ZMailView(pattern), {"\"", 1}};
    return Issue(kPendingOther, pieces, 5, kMaxLine);
}

ZBytes ZIMAPClient::Search(const char* criteria) {
    if (!Allowed(kState3)) return ZBytes();
    ZStringView pieces[] = {{"SEARCH ", 7}, ZMailView(criteria)};
    return Issue(kPendingOther, pieces, 2, kMaxLine);
}

ZBytes ZIMAPClient::Fetch(const char* sequenceSet, const char* items) {
    if (!Allowed(kState3)) return ZBytes();
    ZStringView pieces[] = {{"FETCH ", 6}, ZMailView(sequenceSet), {" ", 1}, ZMailView(items)};
    return Issue(kPendingOther, pieces, 4, kMaxLine);
}

ZBytes ZIMAPClient::Logout() {
    if (!Allowed(kStates123)) return ZBytes();
    ZStringView pieces[] = {{"LOGOUT", 6}};
    // An untagged BYE on the way only has its text recorded; it is the tagged OK that moves the
    // engine to kLoggedOut.
    return Issue(kPendingLogout, pieces, 1, kMaxLine);
}

ZBytes ZIMAPClient::Append(const char* mailbox, const char* flags, uint32_t size) {
    if (!Allowed(kStates23)) return ZBytes();
    char literal[16];
    // The largest size, 4294967295, gives 12 characters, which fits with the end mark.
    int32_t literalLength = ZSnPrintf(literal, sizeof literal, "{%u}", size);
    ZStringView sizeView = {literal, literalLength};
    // An empty flags text would otherwise produce "()". With flags \Seen and size 310 the line
    // ends in "(\Seen) {310}".
    if (!flags || !*flags) {
        ZStringView pieces[] = {{"APPEND ", 7}, ZMailView(mailbox), {" ", 1}, sizeView};
        return Issue(kPendingAppend, pieces, 4, kMaxLine);
    }
    ZStringView pieces[] = {{"APPEND ", 7},   ZMailView(mailbox), {" (", 2},
                            ZMailView(flags), {") ", 2},          sizeView};
    // This kind makes ParseResponse treat a "+" line as the go-ahead for the literal.
    return Issue(kPendingAppend, pieces, 6, kMaxLine);
}

ZBytes ZIMAPClient::ContinuationLine(const char* text) {
    if (!Allowed(kStates123)) return ZBytes();
    ZStringView pieces[] = {ZMailView(text)};
    // Bypasses Issue so that tag and pending kind survive, and the later tagged completion still
    // matches its command. Empty text yields just CR LF.
    return ZMailJoinLine(pieces, 1, kMaxSaslLine);
}
