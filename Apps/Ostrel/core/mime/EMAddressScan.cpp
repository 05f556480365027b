#include "EMAddressScan.h"

#include "ZString.h"

namespace EMAddressScan {

int32_t SkipQuoted(const char* text, int32_t at, int32_t end, bool* closed) {
    if (closed) *closed = false;
    for (int32_t i = at + 1; i < end; i++) {
        if (text[i] == '\\') {
            i++;
        } else if (text[i] == '"') {
            if (closed) *closed = true;
            return i + 1;
        }
    }
    return end;
}

int32_t SkipComment(const char* text, int32_t at, int32_t end, bool* closed) {
    if (closed) *closed = false;
    int32_t depth = 0;
    for (int32_t i = at; i < end; i++) {
        char c = text[i];
        if (c == '\\') {
            i++;
        } else if (c == '(') {
            depth++;
        } else if (c == ')' && --depth == 0) {
            if (closed) *closed = true;
            return i + 1;
        }
    }
    return end;
}

int32_t NextPiece(const char* text, int32_t length, int32_t at, Piece* piece) {
    piece->begin = at;
    piece->unclosedQuote = false;
    int32_t i = at;
    while (i < length) {
        char c = text[i];
        if (c == '"') {
            bool closed = false;
            i = SkipQuoted(text, i, length, &closed);
            piece->unclosedQuote = !closed;
        } else if (c == '(') {
            i = SkipComment(text, i, length);
        } else if (c == ',' || c == ';') {
            piece->end = i;
            return i + 1;
        } else {
            i++;
        }
    }
    piece->end = length;
    return -1;
}

namespace {

// A group's "name:" ends at a ':' that comes before any '<' or '@'.
int32_t GroupBodyStart(const char* text, int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end;) {
        char c = text[i];
        if (c == '"') {
            i = SkipQuoted(text, i, end);
        } else if (c == '(') {
            i = SkipComment(text, i, end);
        } else if (c == '<' || c == '@') {
            return begin;
        } else if (c == ':') {
            return i + 1;
        } else {
            i++;
        }
    }
    return begin;
}

} // namespace

void SplitMailbox(const char* text, const Piece& piece, Mailbox* box) {
    box->begin = GroupBodyStart(text, piece.begin, piece.end);
    box->end = piece.end;
    box->open = box->close = -1;
    for (int32_t i = box->begin; i < piece.end;) {
        char c = text[i];
        if (c == '"') {
            i = SkipQuoted(text, i, piece.end);
        } else if (c == '(') {
            i = SkipComment(text, i, piece.end);
        } else if (c == '<') {
            box->open = i;
            break;
        } else {
            i++;
        }
    }
    if (box->open < 0) return;
    box->close = piece.end;
    for (int32_t i = box->open + 1; i < piece.end;) {
        if (text[i] == '"') {
            i = SkipQuoted(text, i, piece.end);
        } else if (text[i] == '>') {
            box->close = i;
            return;
        } else {
            i++;
        }
    }
}

void AppendUnescaped(ZString& out, const char* text, int32_t at, int32_t end) {
    for (int32_t i = at; i < end; i++) {
        if (text[i] == '\\' && ++i >= end) break;
        out.AppendChar(text[i]);
    }
}

ZString PhraseText(const char* text, int32_t begin, int32_t end) {
    ZString raw;
    for (int32_t i = begin; i < end;) {
        if (text[i] == '"') {
            bool closed = false;
            int32_t next = SkipQuoted(text, i, end, &closed);
            AppendUnescaped(raw, text, i + 1, closed ? next - 1 : next);
            i = next;
        } else if (text[i] == '(') {
            int32_t next = SkipComment(text, i, end);
            raw.AppendRaw(next - i, text + i);
            i = next;
        } else {
            raw.AppendChar(text[i++]);
        }
    }
    return raw;
}

} // namespace EMAddressScan
