// Mailboxes of address headers. The structure (quoted strings, comments,
// angle brackets, groups) is found on the raw text first; encoded words are
// then decoded in display names and comments only, never into an address.
#include <cstring>

#include "EMAddressScan.h"
#include "EMEncodedWord.h"
#include "EMMimeAddress.h"
#include "EMMimeHeader.h"
#include "EMTextSink.h"

namespace {

using EMAddressScan::Mailbox;
using EMAddressScan::Piece;

bool IsAddressByte(uint8_t c) {
    return c >= 0x21 && c != 0x7F && c != '"' && c != '<' && c != '>' && c != '\\';
}

ZString CleanAddress(const char* text, int32_t length) {
    EMTextSink out(length);
    if (!out.Ensure(length)) return ZString();
    for (int32_t i = 0; i < length; i++)
        if (IsAddressByte(uint8_t(text[i]))) out.Put(text[i]);
    return out.Take();
}

bool HasEncodedWord(const char* text, int32_t length) {
    EMEncodedWordFinder words(text, length);
    for (int32_t i = 0; i + 1 < length; i++)
        if (text[i] == '=' && text[i + 1] == '?' && words.EndAt(i) >= 0) return true;
    return false;
}

ZString DisplayText(const ZString& raw) {
    ZString decoded = EMMime::DecodeRfc2047(raw.CStr());
    ZString clean = EMMime::SanitizeHeaderCString(decoded.CStr());
    clean.Trim();
    return clean;
}

struct Parsed {
    ZString name;
    ZString address;
};

// "Name <addr>": the address between the brackets, an obsolete source
// route ("<@relay:addr>") dropped.
void ReadAngleForm(const char* text, const Mailbox& box, Parsed* out) {
    out->name = DisplayText(EMAddressScan::PhraseText(text, box.begin, box.open));
    int32_t begin = box.open + 1, end = box.close;
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        begin++;
    if (begin < end && text[begin] == '@') {
        const void* colon = memchr(text + begin, ':', size_t(end - begin));
        if (colon) begin = int32_t(static_cast<const char*>(colon) - text) + 1;
    }
    if (!HasEncodedWord(text + begin, end - begin))
        out->address = CleanAddress(text + begin, end - begin);
}

// A bare "addr (Name)": the address is the text outside comments, the name
// the first comment. Text that holds an encoded word, or whose only "@"
// stands inside quotes, is a name without an address.
void ReadBareForm(const char* text, const Mailbox& box, Parsed* out) {
    ZString address, comment;
    bool commentSeen = false, quoted = false, bareAt = false;
    for (int32_t i = box.begin; i < box.end;) {
        char c = text[i];
        int32_t next = i + 1;
        if (c == '(') {
            bool closed = false;
            next = EMAddressScan::SkipComment(text, i, box.end, &closed);
            if (!commentSeen)
                EMAddressScan::AppendUnescaped(comment, text, i + 1, closed ? next - 1 : next);
            commentSeen = true;
        } else if (c == '"') {
            next = EMAddressScan::SkipQuoted(text, i, box.end);
            address.AppendRaw(next - i, text + i);
            quoted = true;
        } else {
            address.AppendChar(c);
            bareAt |= c == '@';
        }
        i = next;
    }
    out->name = DisplayText(comment);
    bool nameOnly = HasEncodedWord(address.CStr(), address.Length()) || (quoted && !bareAt);
    if (!nameOnly) {
        out->address = CleanAddress(address.CStr(), address.Length());
        return;
    }
    if (out->name.IsEmpty())
        out->name = DisplayText(EMAddressScan::PhraseText(address.CStr(), 0, address.Length()));
}

void ReadPiece(const char* text, const Piece& piece, Parsed* out) {
    Mailbox box;
    EMAddressScan::SplitMailbox(text, piece, &box);
    if (box.open >= 0)
        ReadAngleForm(text, box, out);
    else
        ReadBareForm(text, box, out);
    if (!out->name.IsEmpty() || out->address.IsEmpty()) return;
    int32_t at = out->address.FindChar('@');
    if (at > 0)
        out->address.Left(out->name, at);
    else
        out->name = out->address;
}

bool IsBlank(const char* text, const Piece& piece) {
    for (int32_t i = piece.begin; i < piece.end; i++)
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n') return false;
    return true;
}

} // namespace

ZString EMMime::FormatAddress(const char* displayName, const char* address) {
    ZString addr = address ? CleanAddress(address, int32_t(strlen(address))) : ZString();
    ZString name = SanitizeHeaderCString(displayName);
    name.Trim();
    if (name.IsEmpty() || name.Equals(addr)) return addr;
    const char* p = name.CStr();
    bool wide = false;
    for (int32_t i = 0; i < name.Length(); i++)
        wide |= uint8_t(p[i]) >= 0x80;
    EMTextSink out(int64_t(name.Length()) * 2 + addr.Length() + 8);
    if (wide) {
        ZString encoded = EncodeRfc2047(p, false);
        out.PutData(encoded.CStr(), encoded.Length());
    } else {
        if (!out.Ensure(name.Length() * 2 + 2)) return ZString();
        out.Put('"');
        for (int32_t i = 0; i < name.Length(); i++) {
            if (p[i] == '\\' || p[i] == '"') out.Put('\\');
            out.Put(p[i]);
        }
        out.Put('"');
    }
    out.PutData(" <", 2);
    out.PutData(addr.CStr(), addr.Length());
    out.PutData(">", 1);
    return out.Take();
}

// The first mailbox with a real address ("@" in it) wins, then the first
// with any address, then the first name.
void EMMime::ParseMailbox(const char* text, ZString* displayName, ZString* address) {
    if (displayName) displayName->Clear();
    if (address) address->Clear();
    if (!text || !*text) return;
    int32_t length = int32_t(strlen(text));
    Parsed best;
    int32_t rank = 0;
    for (int32_t at = 0; at >= 0 && rank < 3;) {
        Piece piece;
        at = EMAddressScan::NextPiece(text, length, at, &piece);
        if (IsBlank(text, piece)) continue;
        Parsed one;
        ReadPiece(text, piece, &one);
        int32_t r = one.address.FindChar('@') >= 0 ? 3 : !one.address.IsEmpty() ? 2 : 1;
        if (one.name.IsEmpty() && r == 1) continue;
        if (r > rank) {
            rank = r;
            best = one;
        }
    }
    if (displayName) displayName->Swap(best.name);
    if (address) address->Swap(best.address);
}

int32_t EMMime::ParseAddressList(const char* text, ZString* addresses, ZString* names,
                                 int32_t capacity) {
    if (!text || !*text || capacity <= 0) return 0;
    int32_t length = int32_t(strlen(text));
    int32_t stored = 0;
    for (int32_t at = 0; at >= 0 && stored < capacity;) {
        Piece piece;
        at = EMAddressScan::NextPiece(text, length, at, &piece);
        if (piece.unclosedQuote || IsBlank(text, piece)) continue;
        Parsed one;
        ReadPiece(text, piece, &one);
        if (one.address.IsEmpty()) continue;
        if (addresses) addresses[stored].Swap(one.address);
        if (names) names[stored].Swap(one.name);
        stored++;
    }
    return stored;
}
