// Readers of server replies the sync and send jobs decide on: the SASL
// mechanisms an SMTP server lists after EHLO or a POP3 server after CAPA,
// the POP3 capabilities, UIDL listings and the UIDs of an IMAP UID SEARCH
// (plain or ESEARCH).
// They look only at the text given, never fail on odd input (it gives no
// value) and keep nothing that could change a later command line.
#pragma once

#include <cstdint>

#include "ZArray.h"
#include "ZBytes.h"
#include "ZString.h"

namespace EMProtocol {

// The mechanisms of the EHLO reply's "AUTH" line (texts after the code, as
// ReadSmtpReply gives them; "AUTH=" of old servers too), joined by spaces.
ZString SmtpAuthMechanisms(const ZString* lines, int32_t count);

// The mechanisms of the "SASL" line of a CAPA body, joined by spaces.
ZString Pop3SaslMechanisms(const ZBytes& capaBody);
// Whether the CAPA body has a line whose first word is capability.
bool Pop3HasCapability(const ZBytes& capaBody, const char* capability);

// Whether the space-separated list holds the word (ASCII case ignored).
bool ListHasWord(const ZString& list, const char* word);

// One line of a UIDL listing (RFC 1939): message number and unique id of
// 1 to 70 bytes 0x21-0x7E.
struct EMUidlEntry {
    int32_t number;
    char uidl[71];
};
inline constexpr int32_t kEMMaxUidlLength = 70;

// Pushes each valid line of a UIDL body into entries (an array of
// EMUidlEntry); lines that are not "number uidl" are skipped. False only
// when the array cannot grow.
bool ParseUidlListing(const ZBytes& body, ZArray* entries);

// Pushes the UIDs (uint32_t, 1 .. 2^32-1) of the untagged "SEARCH" lines
// into uids, in the server's order; other words are skipped. False only
// when the array cannot grow.
bool ParseSearchUids(const ZString* lines, int32_t count, ZArray* uids);

// Pushes the UIDs of the ALL item of untagged "ESEARCH" lines (RFC 4731,
// a sequence set such as "1:400,402") into uids, each range expanded
// upwards, in the server's order otherwise. A mailbox of n messages has at
// most n UIDs: false when the sets name more than limit (a server cannot
// make us expand "1:4294967295"), hold a bad set, or the array cannot grow.
bool ParseEsearchUids(const ZString* lines, int32_t count, uint32_t limit, ZArray* uids);

} // namespace EMProtocol
