// Address headers as they go out: a name that is not ASCII may not stand
// raw in a header (RFC 5322), so display names, group names and comments
// become encoded words, while addresses stay exactly as typed.
#include "EMAddressScan.h"
#include "EMMimeAddress.h"
#include "EMMimeHeader.h"

namespace {

using EMAddressScan::Mailbox;
using EMAddressScan::Piece;

bool IsWide(const char* text, int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; i++)
        if (uint8_t(text[i]) >= 0x80) return true;
    return false;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The phrase text[begin, end): as it stands when ASCII, else one encoded
// word of its unquoted text, the blanks around it kept.
void PutPhrase(ZString& out, const char* text, int32_t begin, int32_t end) {
    if (!IsWide(text, begin, end)) {
        out.AppendRaw(end - begin, text + begin);
        return;
    }
    int32_t b = begin, e = end;
    while (b < e && IsBlank(text[b]))
        b++;
    while (e > b && IsBlank(text[e - 1]))
        e--;
    out.AppendRaw(b - begin, text + begin);
    ZString plain = EMAddressScan::PhraseText(text, b, e);
    out.Append(EMMime::EncodeRfc2047(plain.CStr(), false));
    if (e == end) out.AppendChar(' '); // a word stands apart from "<" or ":"
    out.AppendRaw(end - e, text + e);
}

// A bare "addr (name)": comments that are not ASCII as encoded words
// (RFC 2047 allows them there), the rest as it stands.
void PutBare(ZString& out, const char* text, int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end;) {
        if (text[i] == '"') {
            int32_t next = EMAddressScan::SkipQuoted(text, i, end);
            out.AppendRaw(next - i, text + i);
            i = next;
        } else if (text[i] == '(') {
            bool closed = false;
            int32_t next = EMAddressScan::SkipComment(text, i, end, &closed);
            if (!closed || !IsWide(text, i, next)) {
                out.AppendRaw(next - i, text + i);
            } else {
                ZString inner;
                EMAddressScan::AppendUnescaped(inner, text, i + 1, next - 1);
                out.AppendChar('(');
                out.Append(EMMime::EncodeRfc2047(inner.CStr(), false));
                out.AppendChar(')');
            }
            i = next;
        } else {
            out.AppendChar(text[i++]);
        }
    }
}

void PutPiece(ZString& out, const char* text, const Piece& piece) {
    if (!IsWide(text, piece.begin, piece.end)) {
        out.AppendRaw(piece.end - piece.begin, text + piece.begin);
        return;
    }
    Mailbox box;
    EMAddressScan::SplitMailbox(text, piece, &box);
    if (box.begin > piece.begin) { // a group's "name:"
        PutPhrase(out, text, piece.begin, box.begin - 1);
        out.AppendChar(':');
    }
    if (box.open < 0) {
        PutBare(out, text, box.begin, box.end);
        return;
    }
    PutPhrase(out, text, box.begin, box.open);
    out.AppendRaw(box.end - box.open, text + box.open);
}

} // namespace

ZString EMMime::EncodeAddressList(const char* value) {
    ZString out;
    if (!value) return out;
    int32_t length = int32_t(ZString::StrLen(value));
    for (int32_t at = 0; at >= 0;) {
        Piece piece;
        at = EMAddressScan::NextPiece(value, length, at, &piece);
        PutPiece(out, value, piece);
        if (at >= 0) out.AppendChar(value[piece.end]); // its ',' or ';'
    }
    return out;
}
