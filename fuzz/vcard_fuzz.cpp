// Reads arbitrary bytes as vCard text. The contacts read must export and
// import again: after one round to normalise values (trimmed, no control
// bytes) the exported text no longer changes.
//
// The bytes are also a file as the import reads it: UTF-16 behind its
// byte-order mark, anything else as it is, NUL refused; the reader is told
// of UTF-16's mark, and of UTF-8's when UTF-8 follows it. Text that comes
// through holds no NUL (and is well-formed UTF-8 when the reader is told
// so), and UTF-8 written as UTF-16 in either byte order reads back as
// itself.
//
// The same bytes are also a value written two ways, as phones write it:
// quoted-printable with soft breaks at a width the input picks (so lines
// may start with a space) and base64, in a charset the input picks. Both
// cards must read the same field, in a text from UTF-16 too (these values
// carry bytes in their charset wherever the text came from).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EMMimeCharset.h"
#include "EMMimeTransfer.h"
#include "EMVCard.h"
#include "ZAlloc.h"
#include "ZUtf.h"

namespace {

constexpr int32_t kCapacity = 8;

int32_t Round(const char* text, ZString& out) {
    EMContact contacts[kCapacity];
    int32_t n = EMMime::ParseContactsVCard(text, contacts, kCapacity);
    if (n < 0 || n > kCapacity) abort();
    EMMime::ExportContactsVCard(out, contacts, n);
    return n;
}

// The cards begun in the text, stored or dropped, read a batch of
// `capacity` at a time as the import reads them.
int64_t Cards(const char* text, int32_t capacity, int64_t* stored, bool unicodeMarked = false) {
    EMContact contacts[kCapacity];
    int64_t all = 0;
    *stored = 0;
    for (const char* at = text; at && *at;) {
        const char* before = at;
        int32_t dropped = -1;
        int32_t n =
            EMMime::ParseContactsVCard(at, contacts, capacity, &at, &dropped, unicodeMarked);
        if (dropped < 0 || at == before) abort();
        all += n + dropped;
        *stored += n;
    }
    return all;
}

// Every card is stored or counted as dropped, however the text is cut in
// batches, and a byte-order mark in front changes nothing.
void Counted(const char* text, size_t size) {
    int64_t stored1 = 0, stored8 = 0, storedMarked = 0;
    int64_t all1 = Cards(text, 1, &stored1);
    int64_t all8 = Cards(text, kCapacity, &stored8);
    std::string marked = "\xEF\xBB\xBF" + std::string(text, strnlen(text, size));
    int64_t allMarked = Cards(marked.c_str(), kCapacity, &storedMarked);
    if (all1 != all8 || stored1 != stored8 || allMarked != all8 || storedMarked != stored8) abort();
}

void RoundTrip(const uint8_t* data, size_t size) {
    char* text = static_cast<char*>(ZMalloc(size + 1));
    memcpy(text, data, size);
    text[size] = '\0';
    if (size <= 8192) Counted(text, size);
    ZString first, second, third;
    Round(text, first);
    int32_t n2 = Round(first.CStr(), second);
    int32_t n3 = Round(second.CStr(), third);
    if (n2 != n3 || !second.Equals(third)) abort();
    ZFree(text);
}

constexpr const char* kCharsets[] = {"UTF-8",    "GB2312",     "BIG5",         "SHIFT_JIS",
                                     "UTF-16BE", "ISO-8859-1", "Windows-1252", "X-UNKNOWN"};
constexpr const char* kProperties[] = {"FN", "ORG", "NOTE", "item1.TITLE"};

// Quoted-printable as a vCard writer makes it: line breaks in the value
// encoded too, soft breaks every `width` characters, a space literal only
// inside the value (the reader trims the ends of the text it is given).
std::string QuotedPrintable(const uint8_t* data, size_t size, size_t width) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    size_t column = 0;
    for (size_t i = 0; i < size; i++) {
        uint8_t c = data[i];
        bool literal = (c >= 0x21 && c <= 0x7E && c != '=') || (c == ' ' && i > 0 && i + 1 < size);
        if (column >= width) {
            out += "=\r\n";
            column = 0;
        }
        // A continuation line reading END:VCARD ends the card (a writer's
        // '=' left before the end is far commoner), so it is escaped here.
        if (column == 0 && (c == 'E' || c == 'e')) literal = false;
        if (literal) {
            out += char(c);
            column++;
        } else {
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 15];
            column += 3;
        }
    }
    return out;
}

std::string Field(const EMContact& c, const char* property) {
    if (property[0] == 'F') return c.name.CStr();
    if (property[0] == 'O') return std::string(c.company.CStr()) + ";" + c.department.CStr();
    if (property[0] == 'N') return c.notes.CStr();
    return c.title.CStr();
}

std::string ReadOne(const std::string& line, const char* property, bool unicodeMarked) {
    std::string text =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nEMAIL:a@example.org\r\n" + line + "\r\nEND:VCARD\r\n";
    EMContact c;
    if (EMMime::ParseContactsVCard(text.c_str(), &c, 1, nullptr, nullptr, unicodeMarked) != 1)
        abort();
    return Field(c, property);
}

void TwoWays(const uint8_t* data, size_t size) {
    if (size < 2 || size > 8192) return;
    const char* charset = kCharsets[data[0] & 7];
    const char* property = kProperties[(data[0] >> 3) & 3];
    size_t width = 1 + data[1] % 76;
    data += 2;
    size -= 2;
    std::string head = std::string(property) + ";CHARSET=" + charset;
    std::string qpLine = head + ";ENCODING=QUOTED-PRINTABLE:" + QuotedPrintable(data, size, width);
    ZString b64 = EMMime::EncodeBase64(data, int32_t(size), false);
    std::string b64Line = head + ";ENCODING=B:" + b64.CStr();
    std::string quoted = ReadOne(qpLine, property, false);
    if (quoted != ReadOne(b64Line, property, false)) abort();
    if (quoted != ReadOne(qpLine, property, true) || quoted != ReadOne(b64Line, property, true))
        abort();
}

bool HasUtf16Mark(const uint8_t* data, size_t size) {
    return size >= 2 &&
           ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
}

std::string FileText(const std::string& bytes, EMMime::FileText* read,
                     bool* unicodeMarked = nullptr) {
    ZString text;
    *read = EMMime::DecodeTextFile(reinterpret_cast<const uint8_t*>(bytes.data()),
                                   int32_t(bytes.size()), text, unicodeMarked);
    return std::string(text.CStr(), size_t(text.Length()));
}

// UTF-16 of the text in one byte order behind its mark, and a last odd
// byte when asked.
std::string Utf16File(const std::vector<uint16_t>& units, bool bigEndian, bool odd) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (uint16_t u : units) {
        char high = char(u >> 8), low = char(u & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    if (odd) out += 'x';
    return out;
}

void AsFile(const uint8_t* data, size_t size) {
    if (size > 8192) return;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    EMMime::FileText read;
    bool unicodeMarked = false;
    std::string text = FileText(bytes, &read, &unicodeMarked);
    bool marked = HasUtf16Mark(data, size);
    bool utf8Marked = size >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0 &&
                      ZUtf::IsValidUtf8(bytes.data() + 3, int32_t(size - 3));
    if (unicodeMarked != (marked || utf8Marked)) abort();
    bool nul = memchr(data, 0, size) != nullptr;
    if (read == EMMime::FileText::kNoMemory) abort();
    if (!marked && (read == EMMime::FileText::kNotText) != nul) abort();
    if (read == EMMime::FileText::kText) {
        if (text.find('\0') != std::string::npos) abort();
        if (!marked && text != bytes) abort();
        if (unicodeMarked && !ZUtf::IsValidUtf8(text.data(), int32_t(text.size()))) abort();
        if (unicodeMarked) {
            int64_t stored = 0;
            Cards(text.c_str(), kCapacity, &stored, true);
        }
    }
    if (marked || nul || !ZUtf::IsValidUtf8(bytes.data(), int32_t(size))) return;
    std::vector<uint16_t> units(size + 1);
    units.resize(size_t(ZUtf::Utf8ToWideInto(units.data(), bytes.data(), int32_t(size))));
    bool odd = size % 2 != 0; // the input picks
    for (bool bigEndian : {false, true}) {
        std::string back = FileText(Utf16File(units, bigEndian, odd), &read);
        if (read != EMMime::FileText::kText || back != bytes + (odd ? "\xEF\xBF\xBD" : "")) abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RoundTrip(data, size);
    TwoWays(data, size);
    AsFile(data, size);
    return 0;
}
