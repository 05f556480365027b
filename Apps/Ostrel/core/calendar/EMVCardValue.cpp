#include <cstring>

#include "EMMimeCharset.h"
#include "EMMimeScan.h"
#include "EMMimeTransfer.h"
#include "EMVCardProperty.h"
#include "ZAscii.h"

namespace EMMime {

namespace {

// Charset labels are short; a longer one names nothing known and reads as
// UTF-8.
constexpr int32_t kMaxLabelBytes = 63;

// A cut quoted-printable text without the escape the cut ran through.
int32_t WholeEscapes(const char* text, int32_t length) {
    for (int32_t back = 1; back <= 2 && back <= length; back++)
        if (text[length - back] == '=') return length - back;
    return length;
}

ZBytes Decoded(const EMVCardHead& head, ZStringView value, bool cut) {
    if (head.encoding == EMVCardHead::kBase64) return DecodeBase64(value.text, value.length);
    int32_t length = cut ? WholeEscapes(value.text, value.length) : value.length;
    return length > 0 ? DecodeQuotedPrintable(value.text, length) : ZBytes();
}

} // namespace

bool EMDecodeVCardValue(const EMVCardHead& head, ZStringView value, bool cut, bool unicodeMarked,
                        ZString* out) {
    if (head.encoding == EMVCardHead::kPlain && (head.charset.length == 0 || unicodeMarked))
        return false;
    out->Clear();
    // The decoders read a length of 0 as "up to the NUL".
    if (value.length == 0) return true;
    ZBytes bytes;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(value.text);
    int32_t length = value.length;
    if (head.encoding != EMVCardHead::kPlain) {
        bytes = Decoded(head, value, cut);
        data = bytes.Data();
        length = bytes.Size();
    }
    char label[kMaxLabelBytes + 1] = "";
    if (head.charset.length <= kMaxLabelBytes) {
        memcpy(label, head.charset.text, size_t(head.charset.length));
        label[head.charset.length] = '\0';
    }
    if (length > 0) *out = DecodeCharset(data, uint32_t(length), label);
    if (cut && out->Length() > 0)
        out->Left(*out, EMMimeScan::WholeCharacters(out->CStr(), out->Length() - 1));
    out->Trim();
    return true;
}

} // namespace EMMime
