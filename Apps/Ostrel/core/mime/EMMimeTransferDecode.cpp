// Content-Transfer-Encoding dispatch. Unknown encodings (and 7bit, 8bit,
// binary) pass the bytes through whole: a mislabelled part still shows its
// text, and an attachment keeps its last line end (the one before the
// delimiter belongs to the delimiter and is gone already).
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
    return ZBytes::FromData(bytes, uint32_t(length));
}

} // namespace EMMime
