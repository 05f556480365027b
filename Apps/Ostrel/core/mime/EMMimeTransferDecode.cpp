// Content-Transfer-Encoding dispatch. Unknown encodings (and 7bit, 8bit,
// binary) pass the bytes through: a mislabelled part still shows its text.
#include "EMMimeReader.h"
#include "EMMimeScan.h"
#include "EMMimeTransfer.h"

namespace EMMime {

ZBytes DecodeTransferEncoding(const uint8_t* bytes, int32_t length, const char* encoding) {
    if (!bytes || length <= 0) return ZBytes();
    const char* text = reinterpret_cast<const char*>(bytes);
    int32_t encodingLength = encoding ? ZString::StrLen(encoding) : 0;
    if (ZAscii::ContainsNoCase(encoding, encodingLength, "base64"))
        return DecodeBase64(text, length);
    if (ZAscii::ContainsNoCase(encoding, encodingLength, "quoted-printable"))
        return DecodeQuotedPrintable(text, length);
    if (length >= 2 && text[length - 2] == '\r' && text[length - 1] == '\n') length -= 2;
    return ZBytes::FromData(bytes, uint32_t(length));
}

} // namespace EMMime
