/*
 * Reads FETCH responses in two ways. ParseFetchFlags and FindBodyLiteral search the line for the
 * parts they want and tolerate the rest, while ParseFetchItems walks the whole line with a cursor
 * and fails on the first thing out of place. Strings are reported as offsets into the line, so
 * they hold only while that line is unchanged. The walk steps over literals by their byte count,
 * so message text is not taken for syntax.
 */
#include "EMImapText.h"
#include "ZAscii.h"

namespace {

// Decimal digits at text[at, end) into *value; false without digits or
// beyond 32 bits.
bool ReadNumber(const char* text, int32_t at, int32_t end, uint32_t* value, int32_t* next) {
    uint64_t n = 0;
    int32_t i = at;
    while (i < end && ZAscii::IsDigit(text[i])) {
        n = n * 10 + uint64_t(text[i] - '0');
        // Tested after each digit, so the product stays far within 64 bits: 4294967295 is accepted
        // and 4294967296 refused. On failure neither output is written.
        if (n > 0xFFFFFFFFu) return false;
        i++;
    }
    if (i == at) return false;
    *value = uint32_t(n);
    if (next) *next = i;
    return true;
}

} // namespace

// Returns true only when a nonzero UID was found and uid is not null; the flags are filled in
// either case.
bool EMProtocol::ParseFetchFlags(const ZString& line, uint32_t* uid, bool* seen, bool* flagged) {
    if (uid) *uid = 0;
    if (seen) *seen = false;
    if (flagged) *flagged = false;
    const char* text = line.CStr();
    int32_t end = 0;
    // Stops at the first brace, so text inside a literal cannot pass for a flag or a UID.
    while (end < line.Length() && text[end] != '\r' && text[end] != '\n' && text[end] != '{')
        end++;
    int32_t at = ZString::SearchData(text, end, "UID ", 4);
    if (at < 0) at = ZString::SearchData(text, end, "uid ", 4);
    uint32_t number = 0;
    if (at >= 0 && !ReadNumber(text, at + 4, end, &number, nullptr)) number = 0;
    if (seen) *seen = ZAscii::ContainsNoCase(text, end, "\\Seen");
    if (flagged) *flagged = ZAscii::ContainsNoCase(text, end, "\\Flagged");
    if (uid) *uid = number;
    return uid && number != 0;
}

ZBytes EMProtocol::ExtractBodyLiteral(const ZString& line) {
    int32_t at = 0, length = 0;
    if (!FindBodyLiteral(line, &at, &length)) return ZBytes();
    return ZBytes::FromData(line.CStr() + at, uint32_t(length));
}

bool EMProtocol::FindBodyLiteral(const ZString& line, int32_t* at, int32_t* length) {
    const char* text = line.CStr();
    int32_t size = line.Length();
    // Without BODY[] in the line, the first usable literal anywhere in it is taken.
    int32_t start = ZString::SearchData(text, size, "BODY[]", 6);
    if (start < 0) start = 0;
    for (int32_t open = start; open < size; open++) {
        if (text[open] != '{') continue;
        int32_t close = open + 1;
        while (close < size && text[close] != '}' && text[close] != '{')
            close++;
        // A second opening brace before the closing one abandons this candidate, and the outer
        // loop then tries the later brace.
        if (close >= size || text[close] != '}') continue;
        uint32_t n = 0;
        int32_t next = 0;
        // The braces must hold digits alone: {5} passes, while {5+} or {x} ends the search with
        // false.
        if (!ReadNumber(text, open + 1, close, &n, &next) || next != close) return false;
        int64_t available = int64_t(size) - (close + 1);
        // The bytes start right after the brace. With size 30 and close 17 there are 12 available,
        // so {12} fits and {13} is refused.
        if (n == 0 || int64_t(n) > available) return false;
        *at = close + 1;
        *length = int32_t(n);
        return true;
    }
    return false;
}

namespace {

// A cursor over one FETCH line.
struct FetchCursor {
    const char* text;
    int32_t at;
    int32_t end;

    // Moves only on a match, so a call whose result is ignored skips an optional character.
    bool Take(char c) {
        if (at >= end || text[at] != c) return false;
        at++;
        return true;
    }
    bool Word(const char* word) {
        int32_t n = ZString::StrLen(word);
        if (end - at < n || !ZAscii::EqualNoCase(text + at, word, n)) return false;
        at += n;
        return true;
    }
};

bool IsAtomEnd(char c) {
    return c == ' ' || c == '(' || c == ')' || c == '{' || c == '"' || c == '[' || c == ']' ||
           c == '\r' || c == '\n';
}

// An atom and the section it may carry ("BODY[HEADER.FIELDS (A B)]");
// false when the section is not closed.
bool SkipAtom(FetchCursor& c) {
    // In "BODY[HEADER.FIELDS (A B)]" the atom ends at the bracket, and the second loop then runs
    // to the closing one, past the space and parentheses that would end a plain atom.
    while (c.at < c.end && !IsAtomEnd(c.text[c.at]))
        c.at++;
    if (c.at >= c.end || c.text[c.at] != '[') return true;
    while (c.at < c.end && c.text[c.at] != ']')
        c.at++;
    return c.Take(']');
}

// A literal "{n}" or "~{n}" with its n bytes spliced in after the brace.
bool SkipLiteral(FetchCursor& c, int32_t* at, int32_t* length) {
    c.Take('~');
    if (!c.Take('{')) return false;
    uint32_t n = 0;
    int32_t next = 0;
    if (!ReadNumber(c.text, c.at, c.end, &n, &next)) return false;
    c.at = next;
    c.Take('+');
    // The cursor is now on the first content byte, so what is left is the room for the literal. In
    // "{5}hello)" the reported offset is that of the h, and the cursor ends on the parenthesis.
    if (!c.Take('}') || int64_t(n) > int64_t(c.end) - c.at) return false;
    *at = c.at;
    *length = int32_t(n);
    c.at += int32_t(n);
    return true;
}

bool SkipQuoted(FetchCursor& c, int32_t* at, int32_t* length) {
    if (!c.Take('"')) return false;
    int32_t start = c.at;
    while (c.at < c.end && c.text[c.at] != '"') {
        // Steps over the escaped byte, so \" does not end the string. A backslash as the last byte
        // moves the cursor beyond the end, which the check after the loop catches.
        if (c.text[c.at] == '\\') c.at++;
        c.at++;
    }
    if (c.at >= c.end) return false;
    *at = start;
    *length = c.at - start;
    c.at++;
    return true;
}

// One value; a string's bytes (quoted without unescaping) into *at,
// *length, -1 for NIL, an atom, a number or a list.
bool SkipValue(FetchCursor& c, int32_t* at, int32_t* length, int32_t depth) {
    *at = -1;
    *length = 0;
    // The depth limit bounds the recursion, since the nesting is set by the server's data.
    if (c.at >= c.end || depth > 64) return false;
    char first = c.text[c.at];
    if (first == '"') return SkipQuoted(c, at, length);
    if (first == '{' || first == '~') return SkipLiteral(c, at, length);
    if (first == '(') {
        c.at++;
        int32_t ignored = 0, ignoredLength = 0;
        while (c.at < c.end && c.text[c.at] != ')') {
            if (c.text[c.at] == ' ') {
                c.at++;
                continue;
            }
            // Nested strings are stepped over and their positions dropped; the list as a whole
            // reports -1.
            if (!SkipValue(c, &ignored, &ignoredLength, depth + 1)) return false;
        }
        return c.Take(')');
    }
    int32_t start = c.at;
    // At a stray ']' SkipAtom succeeds without moving. Demanding progress turns that into a
    // failure.
    return SkipAtom(c) && c.at > start;
}

// FLAGS' list: whether \Seen and \Flagged are in it.
bool ReadFlags(FetchCursor& c, EMFetchItems* out) {
    if (!c.Take('(')) return false;
    // Set for an empty list too, so "no flags" can be told from "FLAGS not sent".
    out->hasFlags = true;
    out->seen = out->flagged = false;
    while (c.at < c.end && c.text[c.at] != ')') {
        if (c.text[c.at] == ' ') {
            c.at++;
            continue;
        }
        int32_t start = c.at;
        while (c.at < c.end && c.text[c.at] != ' ' && c.text[c.at] != ')')
            c.at++;
        int32_t n = c.at - start;
        // The length is compared first, so a longer flag that merely begins with \Seen does not
        // count.
        if (n == 5 && ZAscii::EqualNoCase(c.text + start, "\\Seen", 5)) out->seen = true;
        if (n == 8 && ZAscii::EqualNoCase(c.text + start, "\\Flagged", 8)) out->flagged = true;
    }
    return c.Take(')');
}

// An item's name: an atom with its section ("BODY[HEADER.FIELDS (A B)]")
// and partial origin ("<0>"), as [*at, *at + *length).
bool ReadName(FetchCursor& c, int32_t* at, int32_t* length) {
    int32_t start = c.at;
    if (!SkipAtom(c)) return false;
    // An origin is looked for only right after a section's closing bracket, as in "BODY[]<0>".
    if (c.at > start && c.text[c.at - 1] == ']' && c.Take('<')) {
        while (c.at < c.end && ZAscii::IsDigit(c.text[c.at]))
            c.at++;
        if (!c.Take('>')) return false;
    }
    *at = start;
    *length = c.at - start;
    return *length > 0;
}

bool NameIs(const char* name, int32_t length, const char* expected) {
    return ZAscii::EqualNoCase(name, length, expected, ZString::StrLen(expected));
}

bool NameStarts(const char* name, int32_t length, const char* prefix) {
    return ZAscii::StartsWithNoCase(name, length, prefix);
}

bool ReadItem(FetchCursor& c, EMFetchItems* out) {
    int32_t nameAt = 0, nameLength = 0;
    if (!ReadName(c, &nameAt, &nameLength) || !c.Take(' ')) return false;
    const char* name = c.text + nameAt;
    if (NameIs(name, nameLength, "FLAGS")) return ReadFlags(c, out);
    if (NameIs(name, nameLength, "UID") || NameIs(name, nameLength, "RFC822.SIZE")) {
        uint32_t value = 0;
        // The cursor itself is passed as the end position, so it moves past the digits only when
        // the number is valid.
        if (!ReadNumber(c.text, c.at, c.end, &value, &c.at)) return false;
        // Of the two names let in here, only UID has three letters.
        if (nameLength == 3) {
            out->uid = value;
        } else {
            out->hasSize = true;
            out->size = value;
        }
        return true;
    }
    int32_t at = -1, length = 0;
    // Unknown items are read as well, which leaves the cursor at the next separator. A NIL value
    // gives offset -1 and length 0.
    if (!SkipValue(c, &at, &length, 0)) return false;
    // Of the partial bodies only origin 0 is taken; BODY[]<100> is skipped, as it does not begin
    // at the message's start.
    if (NameIs(name, nameLength, "BODY[]") || NameIs(name, nameLength, "RFC822") ||
        NameIs(name, nameLength, "BODY[]<0>")) {
        out->bodyAt = at;
        out->bodyLength = length;
    } else if (NameStarts(name, nameLength, "BODY[HEADER") ||
               NameIs(name, nameLength, "RFC822.HEADER")) {
        out->headerAt = at;
        out->headerLength = length;
    }
    return true;
}

} // namespace

// "12 FETCH (UID 7 FLAGS (\Seen))" gives sequence 12, uid 7 and seen. A false return may leave out
// partly filled.
bool EMProtocol::ParseFetchItems(const ZString& line, EMFetchItems* out) {
    *out = EMFetchItems();
    FetchCursor c{line.CStr(), 0, line.Length()};
    uint32_t sequence = 0;
    if (!ReadNumber(c.text, 0, c.end, &sequence, &c.at) || !c.Word(" FETCH (")) return false;
    out->sequence = sequence;
    for (;;) {
        // Tested before an item as well as after it, so an empty list and a space before the
        // closing parenthesis are both accepted.
        if (c.Take(')')) break;
        if (!ReadItem(c, out)) return false;
        if (c.Take(')')) break;
        if (!c.Take(' ')) return false;
    }
    while (c.at < c.end && c.text[c.at] == ' ')
        c.at++;
    // Only spaces may follow the list; anything else, a CR LF included, makes the line invalid.
    return c.at == c.end;
}
