// The small IMAP text operations the IMAP jobs share: app-password
// normalisation (also used by POP3 and SMTP), quoting, the credential check
// of the simulated path, special-use folder detection, local folder ids to
// mailbox names, and UID, flags and message literal out of FETCH lines.
// Every reader here looks only at the text it is given and gives no value
// (never a failure) for input it does not understand.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZString.h"

class ZIMAPClient;
struct EMAccount;

// The data items of one untagged FETCH line (without "* "), read in any
// order: a server may send UID and FLAGS after the message literal, or
// FLAGS again in a later line for the same message. Offsets are into the
// line (the engine keeps a literal's bytes right after its "{n}").
struct EMFetchItems {
    uint32_t sequence = 0;
    uint32_t uid = 0; // 0: the line named none
    bool hasFlags = false, seen = false, flagged = false;
    bool hasSize = false;
    uint32_t size = 0;   // RFC822.SIZE
    int32_t bodyAt = -1; // BODY[] or RFC822: -1 when absent or NIL
    int32_t bodyLength = 0;
    int32_t headerAt = -1; // BODY[HEADER...] or RFC822.HEADER
    int32_t headerLength = 0;
};

namespace EMProtocol {

// The account's password or token to send: trimmed; for a Gmail account
// (email or receive host under the preset's domain) or any password of the
// form "abcd efgh ijkl mnop", spaces and tabs are removed when exactly 16
// bytes remain.
ZString NormalizeAppPassword(const EMAccount& account);

// The login name: username, or email when it is empty, ASCII blanks trimmed.
ZString LoginName(const EMAccount& account);

// An IMAP quoted string: '"', text with '\' before every '\' and '"', '"'.
ZString ImapQuoted(const char* text);

// Not empty, and no byte below 32, no 127, no space, '"' or '\'.
bool IsValidImapCredential(const char* text);

// Fills the empty special folder names of target (Sent, Drafts, Trash,
// Spam, Archive) from the untagged lines of one LIST reply. Special-use
// attributes (\Sent, \Drafts, \Trash, \Junk, \Archive) decide first; roles
// still empty then take a name whose last hierarchy component starts with
// a role word ("Sent", "Draft", "Trash" or "Deleted", "Junk" or "Spam",
// "Archive", ASCII case ignored, or "已发送", "草稿", "已删除", "垃圾",
// "归档"). Names are stored unquoted and unescaped, as the server means
// them (callers quote them once); a name holding CR, LF or NUL is ignored.
// A field that already holds a name is never changed. Null target: nothing.
void DetectFolderRole(const ZString* lines, int32_t count, EMAccount* target);
// The same over the untagged lines of the engine's last reply.
void DetectFolderRole(const ZIMAPClient& listReply, EMAccount* target);

// One LIST line (without "* "): its attribute text, and its mailbox name
// unquoted and unescaped (a literal taken whole). False when the line is
// no LIST line or has no usable name.
bool ParseListLine(const ZString& line, ZString* attributes, char* delimiter, ZString* name);

// The mailbox of a local folder id: "INBOX" for null, "" or "INBOX"; the
// account's special folder (or its default) for "SENT", "DRAFTS", "TRASH",
// "SPAM", "ARCHIVE"; any other id as it is.
ZString RemoteMailboxName(const EMAccount& account, const char* folderId);

// One FETCH line (without "* "), looking only before the first CR, LF or
// "{": the number after "UID " (or "uid "), and whether "\Seen" and
// "\Flagged" occur (ASCII case ignored). Outputs may be null and start at
// 0; true when uid is asked for and non-zero.
bool ParseFetchFlags(const ZString& line, uint32_t* uid, bool* seen, bool* flagged);

// Reads "n FETCH (item value ...)" whole: values may be numbers, atoms,
// NIL, quoted strings, literals or nested lists. False when the line is no
// FETCH line (sequence stays 0) or breaks the syntax before its end (out
// partly filled).
bool ParseFetchItems(const ZString& line, EMFetchItems* out);

// The bytes of the first literal at or after "BODY[]" (after the line's
// start when there is none): the n bytes after "{n}". Empty when there is
// no such literal, n is 0 or fewer bytes follow.
ZBytes ExtractBodyLiteral(const ZString& line);
// Where those bytes lie in the line: false when ExtractBodyLiteral would
// give empty bytes.
bool FindBodyLiteral(const ZString& line, int32_t* at, int32_t* length);

// From the untagged lines of a CAPABILITY reply: whether one line starting
// with "CAPABILITY " lists the capability (ASCII case ignored), and the
// SASL mechanisms it lists after "AUTH=", joined by spaces.
bool ImapHasCapability(const ZString* lines, int32_t count, const char* capability);
ZString ImapAuthMechanisms(const ZString* lines, int32_t count);
// The same over the untagged lines of the engine's last reply.
bool ImapHasCapability(const ZIMAPClient& reply, const char* capability);
ZString ImapAuthMechanisms(const ZIMAPClient& reply);

} // namespace EMProtocol
