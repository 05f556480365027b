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

// One mailbox: "Name <addr>", "addr (Name)" or a bare address, with encoded
// words decoded. Without a name, the address's local part (or the whole
// address) stands in. Either output may be null; both are cleared first.
void ParseMailbox(const char* text, ZString* displayName, ZString* address);

// Mailboxes separated by commas or semicolons outside quotes; at most
// `capacity` are stored into the given arrays (either may be null), pieces
// without an address are skipped. Returns the number stored.
int32_t ParseAddressList(const char* text, ZString* addresses, ZString* names, int32_t capacity);

} // namespace EMMime
