// Reads arbitrary bytes as a message. Besides memory errors, checks what
// every result must hold: at most 16 attachments, each with its content's
// size and base64 agreeing, and a snippet within its bound. And no address
// comes from inside an encoded word: every address of From, To, Cc, Bcc and
// Reply-To is made of raw bytes of its header that stand outside encoded
// words, and the decoded lists stored in the record give the same addresses
// as the raw headers. A list whose header line was cut may lose its last
// piece, the mailbox the cut ran through, and nothing else.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EMMimeAddress.h"
#include "EMMimeReader.h"
#include "EMMimeTransfer.h"

namespace {

bool IsWordByte(char c) {
    return uint8_t(c) > ' ' && uint8_t(c) < 0x7F && !strchr("?\"(),<>;:\\[]", c);
}

// Length of an RFC 2047 word "=?cs?e?text?=" at text[at] made only of word
// bytes, or 0.
size_t StrictWordAt(const std::string& text, size_t at) {
    if (text.compare(at, 2, "=?") != 0) return 0;
    size_t p = at + 2, start = p;
    while (p < text.size() && IsWordByte(text[p]))
        p++;
    if (p == start || p + 2 >= text.size() || text[p] != '?' || !IsWordByte(text[p + 1]) ||
        text[p + 2] != '?')
        return 0;
    p += 3;
    while (p < text.size() && IsWordByte(text[p]))
        p++;
    return text.compare(p, 2, "?=") == 0 ? p + 2 - at : 0;
}

std::string OutsideWords(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t word = StrictWordAt(text, i);
        if (word > 0) {
            out += ' ';
            i += word;
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool IsSubsequence(const ZString& part, const std::string& whole) {
    size_t at = 0;
    for (int32_t i = 0; i < part.Length(); i++) {
        at = whole.find(part.CStr()[i], at);
        if (at == std::string::npos) return false;
        at++;
    }
    return true;
}

void CheckList(const EMHeaderPair* pairs, int32_t count, const char* name, const ZString& stored) {
    const EMHeaderPair* pair = EMMime::FindHeaderPair(pairs, count, name);
    ZString raw = pair ? pair->value : ZString();
    std::string outside = OutsideWords(std::string(raw.CStr(), size_t(raw.Length())));
    ZString fromRaw[8], fromStored[8];
    int32_t n = EMMime::ParseAddressList(raw.CStr(), fromRaw, nullptr, 8);
    int32_t kept = EMMime::ParseAddressList(stored.CStr(), fromStored, nullptr, 8);
    if (kept != n && !(pair && pair->cut && kept == n - 1)) abort();
    for (int32_t i = 0; i < kept; i++) {
        if (!fromRaw[i].Equals(fromStored[i])) abort();
        if (!IsSubsequence(fromRaw[i], outside)) abort();
    }
}

void CheckAddresses(const uint8_t* data, size_t size, const EMMessage& message) {
    EMHeaderPair pairs[kEMMessageHeaderCapacity];
    int32_t headerLength = 0;
    int32_t count =
        EMMime::ParseHeaders(data, int32_t(size), pairs, kEMMessageHeaderCapacity, &headerLength);
    ZString from = EMMime::FindHeader(pairs, count, "From");
    if (!IsSubsequence(message.fromAddr,
                       OutsideWords(std::string(from.CStr(), size_t(from.Length())))))
        abort();
    CheckList(pairs, count, "To", message.toList);
    CheckList(pairs, count, "Cc", message.ccList);
    CheckList(pairs, count, "Bcc", message.bccList);
    CheckList(pairs, count, "Reply-To", message.replyTo);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    EMMessage message;
    ZString error;
    if (!EMMime::ParseEml(data, uint32_t(size), &message, &error)) {
        if (error.IsEmpty()) abort();
        return 0;
    }
    if (message.attachmentCount < 0 || message.attachmentCount > kEMMaxAttachments) abort();
    for (int32_t i = 0; i < message.attachmentCount; i++) {
        const EMAttachment& a = message.attachments[i];
        ZBytes content = EMMime::DecodeBase64(a.dataBase64.CStr(), a.dataBase64.Length());
        if (uint64_t(content.Size()) != a.sizeBytes || a.sizeBytes == 0) abort();
        if (a.sha256.Length() != 64) abort();
    }
    if (message.snippet.Length() > 163) abort();
    if (message.rawHeaders.Length() > int32_t(size)) abort();
    CheckAddresses(data, size, message);
    EMMime::NormalizeSubject(message.subject.CStr());
    return 0;
}
