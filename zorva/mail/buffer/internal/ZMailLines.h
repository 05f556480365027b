// Line rules shared by the mail engines: a line ends only at CR LF, and a
// search that found nothing resumes where it stopped once more bytes came.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZMailRecvBuffer.h"
#include "ZString.h"

// Offset of the first CR LF pair at or after from, or -1.
int64_t ZMailFindCrLf(const uint8_t* data, uint32_t from, uint32_t length);

// The first held line without its CR LF. The line and its CR LF leave the
// buffer, the rest moves to the front and the vacated bytes are zeroed.
// False when no complete line is held; *searchFrom then remembers how far
// the search got (0 again after a line was taken).
bool ZMailTakeLine(ZMailRecvBuffer& buffer, uint32_t* searchFrom, ZString& line);

// The pieces in order and CR LF as one command line of at most maxLine
// bytes; empty when a piece holds CR or LF or the line is too long.
ZBytes ZMailJoinLine(const ZStringView* pieces, int32_t count, int64_t maxLine);

// {text, length} of a C text; null counts as empty. Texts of 2 GiB or more
// give length -1, which ZMailJoinLine refuses.
ZStringView ZMailView(const char* text);

// True for a non-empty text of bytes 0x21-0x7E only (a command or
// mechanism name).
bool ZMailIsAtom(const char* text);
