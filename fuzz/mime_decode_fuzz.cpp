// The mail decoders on arbitrary input: base64, quoted-printable, encoded
// words, mailboxes and address lists, dates and charset conversion. Besides
// memory errors it checks the round trips and that every conversion to
// UTF-8 gives well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "EMMimeAddress.h"
#include "EMMimeCharset.h"
#include "EMMimeDate.h"
#include "EMMimeHeader.h"
#include "EMMimeTransfer.h"
#include "ZBase64.h"
#include "ZUtf.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool Same(const ZBytes& b, const uint8_t* data, size_t size) {
    return size_t(b.Size()) == size && (size == 0 || memcmp(b.Data(), data, size) == 0);
}

// CR LF and lone LF become CR LF, as the encoder writes them.
std::string CrLf(const uint8_t* data, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) out += '\r';
        out += char(data[i]);
    }
    return out;
}

const char* kLabels[] = {"utf-8",    "gb18030", "big5",         "shift_jis", "utf-16",
                         "utf-16be", "latin1",  "windows-1252", "koi8-r",    "\"GBK*zh\""};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size); // NUL-terminated copy
    const int32_t n = int32_t(size);

    ZBytes b64 = EMMime::DecodeBase64(text.data(), n);
    Check(b64.Size() <= ZBase64DecodedRoom(n));
    ZBytes qp = EMMime::DecodeQuotedPrintable(text.data(), n);
    Check(qp.Size() <= n);

    ZString wrapped = EMMime::EncodeBase64(data, n, true);
    Check(Same(EMMime::DecodeBase64(wrapped.CStr(), wrapped.Length()), data, size));
    // Without its padding the text still gives every byte.
    int32_t unpadded = wrapped.Length();
    while (unpadded > 0 && wrapped.CStr()[unpadded - 1] == '=')
        unpadded--;
    Check(Same(EMMime::DecodeBase64(wrapped.CStr(), unpadded), data, size) || unpadded == 0);
    ZString quoted = EMMime::EncodeQuotedPrintable(data, n);
    std::string normal = CrLf(data, size);
    Check(Same(EMMime::DecodeQuotedPrintable(quoted.CStr(), quoted.Length()),
               reinterpret_cast<const uint8_t*>(normal.data()), normal.size()));

    ZString header = EMMime::DecodeRfc2047(text.c_str());
    Check(header.Length() <= int32_t(strlen(text.c_str())) * 4 + 16);
    ZString clean = EMMime::SanitizeHeaderCString(text.c_str());
    if (ZUtf::IsValidUtf8(clean.CStr(), clean.Length()))
        for (bool q : {false, true}) {
            ZString word = EMMime::EncodeRfc2047(text.c_str(), q);
            Check(EMMime::DecodeRfc2047(word.CStr()).Equals(clean));
        }

    ZString addresses[4], names[4];
    int32_t count = EMMime::ParseAddressList(text.c_str(), addresses, names, 4);
    Check(count >= 0 && count <= 4);
    for (int32_t i = 0; i < count; i++)
        Check(!addresses[i].IsEmpty());
    // Encoding the names never changes which addresses a list holds.
    ZString encoded = EMMime::EncodeAddressList(text.c_str());
    ZString again[4];
    Check(EMMime::ParseAddressList(encoded.CStr(), again, nullptr, 4) == count);
    for (int32_t i = 0; i < count; i++)
        Check(again[i] == addresses[i]);
    ZString name, address;
    EMMime::ParseMailbox(text.c_str(), &name, &address);
    EMMime::FormatAddress(text.c_str(), text.c_str());
    EMMime::ParseRfc5322Date(text.c_str());

    uint8_t pick = size ? data[0] : 0;
    const char* label = kLabels[pick % std::size(kLabels)];
    ZString utf8 = EMMime::DecodeCharset(data, uint32_t(size), label);
    Check(ZUtf::IsValidUtf8(utf8.CStr(), utf8.Length()) &&
          int32_t(strlen(utf8.CStr())) == utf8.Length());
    ZString labelled = EMMime::DecodeCharset(data, uint32_t(size), text.c_str());
    Check(ZUtf::IsValidUtf8(labelled.CStr(), labelled.Length()));
    return 0;
}
