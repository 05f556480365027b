// Address headers decoded for display and for later parsing: encoded words
// in display names and comments are decoded in place, written so that the
// structure stays what it was on the raw text (a decoded name holding a
// comma or "<" is quoted, a decoded comment escapes its parentheses), and
// words in address position stay encoded.
#include <cstring>

#include "EMAddressScan.h"
#include "EMEncodedWord.h"
#include "EMMimeAddress.h"
#include "EMMimeHeader.h"
#include "EMTextSink.h"

namespace {

using EMAddressScan::Mailbox;
using EMAddressScan::Piece;

enum class Context { kPhrase, kQuoted, kComment };

bool IsAtomText(uint8_t c) {
    if (c >= 0x80 || c == ' ' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
        return true;
    return c != 0 && strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

bool IsStructural(char c, Context context) {
    if (context == Context::kQuoted) return c == '"' || c == '\\';
    if (context == Context::kComment) return c == '(' || c == ')' || c == '\\';
    return false;
}

void PutEscaped(EMTextSink& out, const ZString& text, Context context) {
    for (int32_t i = 0; i < text.Length(); i++) {
        char c = text.CStr()[i];
        if (IsStructural(c, context) && out.Ensure(1)) out.Put('\\');
        if (out.Ensure(1)) out.Put(c);
    }
}

// A decoded run where `context` stands: a phrase that now holds specials
// becomes a quoted string.
void PutDecoded(EMTextSink& out, const ZString& decoded, Context context) {
    bool plain = true;
    for (int32_t i = 0; i < decoded.Length() && plain; i++)
        plain = IsAtomText(uint8_t(decoded.CStr()[i]));
    if (context != Context::kPhrase) return PutEscaped(out, decoded, context);
    if (plain) return out.PutData(decoded.CStr(), decoded.Length());
    out.PutData("\"", 1);
    PutEscaped(out, decoded, Context::kQuoted);
    out.PutData("\"", 1);
}

// text[begin, end) holds no structural byte of `context`: its runs of
// encoded words (only white space between them) are decoded.
void PutStretch(EMTextSink& out, const char* text, int32_t begin, int32_t end, Context context) {
    EMEncodedWordFinder words(text + begin, end - begin);
    for (int32_t i = begin; i < end;) {
        int32_t wordEnd = words.EndAt(i - begin);
        if (wordEnd < 0) {
            out.PutData(text + i, 1);
            i++;
            continue;
        }
        int32_t runEnd = begin + wordEnd;
        for (;;) {
            int32_t next = runEnd;
            while (next < end && (text[next] == ' ' || text[next] == '\t'))
                next++;
            int32_t more = next < end ? words.EndAt(next - begin) : -1;
            if (more < 0) break;
            runEnd = begin + more;
        }
        ZString run = ZString::FromData(text + i, runEnd - i);
        ZString decoded = EMMime::DecodeRfc2047(run.CStr());
        PutDecoded(out, EMMime::SanitizeHeaderValue(decoded), context);
        i = runEnd;
    }
}

// text[begin, end) in `context`: structural bytes (and the byte after a
// backslash) are copied as they are, the stretches between them decoded.
void PutWords(EMTextSink& out, const char* text, int32_t begin, int32_t end, Context context) {
    int32_t stretch = begin;
    for (int32_t i = begin; i < end; i++) {
        if (!IsStructural(text[i], context)) continue;
        PutStretch(out, text, stretch, i, context);
        int32_t count = text[i] == '\\' && i + 1 < end ? 2 : 1;
        out.PutData(text + i, count);
        i += count - 1;
        stretch = i + 1;
    }
    PutStretch(out, text, stretch, end, context);
}

void PutPhrase(EMTextSink& out, const char* text, int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end;) {
        int32_t next;
        if (text[i] == '"') {
            bool closed = false;
            next = EMAddressScan::SkipQuoted(text, i, end, &closed);
            out.PutData("\"", 1);
            PutWords(out, text, i + 1, closed ? next - 1 : next, Context::kQuoted);
            if (closed) out.PutData("\"", 1);
        } else if (text[i] == '(') {
            next = EMAddressScan::SkipComment(text, i, end);
            PutWords(out, text, i, next, Context::kComment);
        } else {
            next = i;
            while (next < end && text[next] != '"' && text[next] != '(')
                next++;
            PutWords(out, text, i, next, Context::kPhrase);
        }
        i = next;
    }
}

// An address without brackets: only its comments are decoded.
void PutBare(EMTextSink& out, const char* text, int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end;) {
        int32_t next;
        if (text[i] == '(') {
            next = EMAddressScan::SkipComment(text, i, end);
            PutWords(out, text, i, next, Context::kComment);
        } else {
            next = text[i] == '"' ? EMAddressScan::SkipQuoted(text, i, end) : i + 1;
            out.PutData(text + i, next - i);
        }
        i = next;
    }
}

void PutPiece(EMTextSink& out, const char* text, const Piece& piece) {
    if (piece.unclosedQuote) {
        out.PutData(text + piece.begin, piece.end - piece.begin);
        return;
    }
    Mailbox box;
    EMAddressScan::SplitMailbox(text, piece, &box);
    PutPhrase(out, text, piece.begin, box.begin);
    if (box.open < 0) {
        PutBare(out, text, box.begin, box.end);
        return;
    }
    PutPhrase(out, text, box.begin, box.open);
    int32_t afterClose = box.close < box.end ? box.close + 1 : box.end;
    out.PutData(text + box.open, afterClose - box.open);
    PutPhrase(out, text, afterClose, box.end);
}

} // namespace

ZString EMMime::DecodeAddressList(const char* value) {
    if (!value || !*value) return ZString();
    int32_t length = int32_t(strlen(value));
    EMTextSink out(int64_t(length) + 16);
    for (int32_t at = 0; at >= 0;) {
        Piece piece;
        at = EMAddressScan::NextPiece(value, length, at, &piece);
        PutPiece(out, value, piece);
        if (at >= 0) out.PutData(value + piece.end, 1);
    }
    return out.Take();
}
