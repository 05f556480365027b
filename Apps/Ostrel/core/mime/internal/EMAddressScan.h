// The structure of address headers, read on the raw text before anything is
// decoded: quoted strings, comments, angle brackets and groups. Encoded
// words are decoded only where a display name or comment stands, so no
// address can come out of one.
#pragma once

#include <cstdint>

class ZString;

namespace EMAddressScan {

// Index just past the quoted string that opens at text[at] ('"'); a
// backslash takes the next byte. `end` when it never closes (*closed, when
// given, tells which).
int32_t SkipQuoted(const char* text, int32_t at, int32_t end, bool* closed = nullptr);
// Index just past the comment that opens at text[at] ('('), nested
// comments and backslash escapes included. `end` when it never closes.
int32_t SkipComment(const char* text, int32_t at, int32_t end, bool* closed = nullptr);

// One mailbox (or group member) of a list: text[begin, end).
struct Piece {
    int32_t begin;
    int32_t end;
    bool unclosedQuote; // the text ended inside a quoted string
};

// The piece that starts at `at`, ending at a ',' or ';' outside quoted
// strings and comments or at `length`. Returns the index after its
// separator, or -1 after the last piece.
int32_t NextPiece(const char* text, int32_t length, int32_t at, Piece* piece);

// Where the parts of one piece stand.
struct Mailbox {
    int32_t begin; // after a group's "name:", else the piece's begin
    int32_t open;  // the first '<' outside quotes and comments, or -1
    int32_t close; // its '>', or the piece's end when it never closes
    int32_t end;   // the piece's end
};

void SplitMailbox(const char* text, const Piece& piece, Mailbox* box);

// Appends the content of the quoted string or comment text[at, end) with
// its backslashes dropped (the byte after each is kept).
void AppendUnescaped(ZString& out, const char* text, int32_t at, int32_t end);

// text[begin, end) as a display name, not yet decoded: quoted strings
// unquoted, comments and the rest as they stand.
ZString PhraseText(const char* text, int32_t begin, int32_t end);

} // namespace EMAddressScan
