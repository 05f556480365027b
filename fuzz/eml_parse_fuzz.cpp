// Reads arbitrary bytes as a message. Besides memory errors, checks what
// every result must hold: at most 16 attachments, each with its content's
// size and base64 agreeing, and a snippet within its bound.
#include <cstdint>
#include <cstdlib>

#include "EMMimeReader.h"
#include "EMMimeTransfer.h"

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
    EMMime::NormalizeSubject(message.subject.CStr());
    return 0;
}
