// The line rules of IMAP server data. A physical line ends in CR LF; one
// that ends in a literal announcement ("{n}" or "{n+}", n at most
// 0x3FFFFFF) is followed by n literal bytes and continues the same logical
// line after them.
#pragma once

#include <cstdint>

#include "ZMailLines.h"
#include "ZString.h"

// The literal length announced at the end of the physical line [start, cr),
// or -1 when the line does not end in an announcement.
int32_t ZIMAPLiteralLength(const uint8_t* data, uint32_t start, uint32_t cr);

// The logical line [start, end) (end is its final CR) as text: the physical
// lines without their CR LF, each announcing line followed by its literal's
// bytes. out's old text is wiped first; the room of an empty out is taken
// as it is (kept lines are wiped when the engine clears them). False when
// memory fails.
bool ZIMAPJoinLine(const uint8_t* data, uint32_t start, uint32_t end, ZString& out);
