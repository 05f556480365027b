// Mailboxes in header values: the display name and address pairs of From,
// To, Cc, Reply-To and of the recipient fields the user types.
#pragma once

#include <cstdint>

#include "ZString.h"

namespace EMMime {

// "addr", or a quoted (or, for non-ASCII, B-encoded) name and " <addr>".
// The address loses white space, control characters, quotes, angle
// brackets and backslashes; the name loses control characters.
ZString FormatAddress(const char* displayName, const char* address);

// An address header as it goes out: display names, group names and
// comments that hold non-ASCII text become encoded words (RFC 2047, one
// per phrase); addresses, ASCII pieces and separators stay as they stand.
ZString EncodeAddressList(const char* value);

// One mailbox: "Name <addr>", "addr (Name)" or a bare address. The
// structure is read on the raw text; encoded words are decoded in the name
// only, so an address never comes out of one (an address that holds an
// encoded word, or whose only "@" is quoted, is no address). Of several
// mailboxes the first with an "@" address wins. Without a name, the
// address's local part (or the whole address) stands in. Either output may
// be null; both are cleared first.
void ParseMailbox(const char* text, ZString* displayName, ZString* address);

// Mailboxes separated by commas or semicolons outside quoted strings and
// comments, group names ("team: a@x, b@y;") skipped; read as ParseMailbox
// reads one. At most `capacity` are stored into the given arrays (either may
// be null); pieces without an address, and a last piece inside an unclosed
// quote, are skipped. Returns the number stored.
int32_t ParseAddressList(const char* text, ZString* addresses, ZString* names, int32_t capacity);

// An address header for display and later parsing: encoded words in
// display names and comments decoded, quoted or escaped where the decoded
// text would change the structure (a name holding a comma is quoted);
// words where an address stands are left encoded. ParseAddressList reads
// the same addresses from the result as from the raw value.
ZString DecodeAddressList(const char* value);

} // namespace EMMime
