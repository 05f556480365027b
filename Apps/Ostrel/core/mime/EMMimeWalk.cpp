// The MIME walk: multiparts are split at their delimiters and each part read
// again; leaves become the text body, the HTML body, the calendar
// invitation or an attachment slot.
#include <cstring>

#include "EMMimeCharset.h"
#include "EMMimeReader.h"
#include "EMMimeScan.h"
#include "EMMimeTransfer.h"
#include "ZAscii.h"
#include "ZSha256.h"

namespace {

using EMMimeScan::ContainsNoCase;

struct Entity {
    ZString contentType;
    ZString transferEncoding;
    ZString disposition;
    ZString contentId;
    const uint8_t* body = nullptr;
    int32_t bodyLength = 0;
};

void ReadEntity(const uint8_t* bytes, int32_t length, Entity* entity) {
    EMHeaderPair pairs[kEMEntityHeaderCapacity];
    int32_t headerLength = 0;
    int32_t count =
        EMMime::ParseHeaders(bytes, length, pairs, kEMEntityHeaderCapacity, &headerLength);
    entity->contentType = EMMime::FindHeader(pairs, count, "Content-Type");
    if (entity->contentType.IsEmpty())
        entity->contentType = ZString::FromCString("text/plain; charset=UTF-8");
    entity->transferEncoding = EMMime::FindHeader(pairs, count, "Content-Transfer-Encoding");
    entity->disposition = EMMime::FindHeader(pairs, count, "Content-Disposition");
    entity->contentId = EMMime::FindHeader(pairs, count, "Content-ID");
    int32_t idLength = entity->contentId.Length();
    if (idLength > 1 && entity->contentId.CStr()[0] == '<' &&
        entity->contentId.CStr()[idLength - 1] == '>')
        entity->contentId.Substr(entity->contentId, 1, idLength - 2);
    entity->body = bytes + headerLength;
    entity->bodyLength = length - headerLength;
}

bool IsDelimiterAt(const uint8_t* body, int32_t at, const ZString& delimiter) {
    if (at > 0 && body[at - 1] != '\r' && body[at - 1] != '\n') return false;
    return memcmp(body + at, delimiter.CStr(), size_t(delimiter.Length())) == 0;
}

// Parts run from just after a delimiter line to the line end before the
// next delimiter; a part without a following delimiter is not read.
void SplitMultipart(const Entity& entity, const ZString& boundary, EMMessage* record,
                    int32_t depth) {
    ZString delimiter = ZString::FromCString("--");
    delimiter.Append(boundary);
    const uint8_t* body = entity.body;
    int32_t length = entity.bodyLength;
    int32_t delimiterLength = delimiter.Length();
    int32_t partStart = -1;
    int32_t nextLineFeed = -1; // cached: many delimiters on one line stay linear
    for (int32_t at = 0; at + delimiterLength <= length; at++) {
        if (!IsDelimiterAt(body, at, delimiter)) continue;
        int32_t after = at + delimiterLength;
        bool closing = after + 1 < length && body[after] == '-' && body[after + 1] == '-';
        if (partStart >= 0) {
            int32_t end = at;
            if (end > partStart && body[end - 1] == '\n') end--;
            if (end > partStart && body[end - 1] == '\r') end--;
            if (end > partStart)
                EMMime::ParseMimePart(body + partStart, end - partStart, record, depth + 1);
        }
        if (closing) return;
        if (nextLineFeed < after) {
            const void* found = memchr(body + after, '\n', size_t(length - after));
            nextLineFeed = found ? int32_t(static_cast<const uint8_t*>(found) - body) : length;
        }
        partStart = nextLineFeed < length ? nextLineFeed + 1 : length;
    }
}

ZString FileNameOf(const Entity& entity) {
    ZString name = EMMime::GetHeaderParam(entity.disposition.CStr(), "filename");
    if (name.IsEmpty()) name = EMMime::GetHeaderParam(entity.contentType.CStr(), "name");
    return name;
}

ZString ToText(const ZBytes& content, const ZString& charset) {
    return EMMime::DecodeCharset(content.Data(), uint32_t(content.Size()), charset.CStr());
}

ZString MimeTypeOf(const ZString& contentType) {
    int32_t semicolon = contentType.FindChar(';');
    ZString type;
    if (semicolon > 0)
        contentType.Left(type, semicolon);
    else
        type = contentType;
    type.Trim();
    return type;
}

ZString Sha256Hex(const ZBytes& content) {
    uint8_t digest[32];
    ZSha256::Hash(content.Data(), content.Size(), digest);
    char hex[64];
    ZAscii::HexEncode(digest, 32, hex);
    return ZString::FromData(hex, 64);
}

void AddAttachment(const Entity& entity, const ZString& fileName, const ZBytes& content,
                   EMMessage* record) {
    if (record->attachmentCount >= kEMMaxAttachments) return;
    int32_t number = ++record->attachmentCount;
    EMAttachment& slot = record->attachments[number - 1];
    ZString::Format(slot.id, "att-%d", number);
    slot.fileName = fileName.IsEmpty() ? ZString::FromCString("attachment.bin") : fileName;
    slot.mimeType = MimeTypeOf(entity.contentType);
    slot.contentId = entity.contentId;
    slot.isInline = ContainsNoCase(entity.disposition, "inline") || !entity.contentId.IsEmpty();
    slot.sizeBytes = uint64_t(content.Size());
    slot.sha256 = Sha256Hex(content);
    slot.dataBase64 = EMMime::EncodeBase64(content.Data(), content.Size(), false);
}

void ReadLeaf(const Entity& entity, EMMessage* record) {
    ZBytes content = EMMime::DecodeTransferEncoding(entity.body, entity.bodyLength,
                                                    entity.transferEncoding.CStr());
    ZString charset = EMMime::GetHeaderParam(entity.contentType.CStr(), "charset");
    ZString fileName = FileNameOf(entity);
    bool attachment = ContainsNoCase(entity.disposition, "attachment") || !fileName.IsEmpty();
    if (ContainsNoCase(entity.contentType, "text/calendar") || fileName.Find(".ics") >= 0) {
        if (content.Size() == 0) return;
        record->icsRaw = ToText(content, charset);
        record->hasCalendarInvite = true;
        return;
    }
    if (!attachment && ContainsNoCase(entity.contentType, "text/plain")) {
        if (content.Size() > 0 && record->textBody.IsEmpty())
            record->textBody = ToText(content, charset);
        return;
    }
    if (!attachment && ContainsNoCase(entity.contentType, "text/html")) {
        if (content.Size() > 0 && record->htmlBody.IsEmpty())
            record->htmlBody = ToText(content, charset);
        return;
    }
    if (content.Size() > 0) AddAttachment(entity, fileName, content, record);
}

} // namespace

namespace EMMime {

void ParseMimePart(const uint8_t* bytes, int32_t length, EMMessage* record, int32_t depth) {
    if (!bytes || length <= 0 || !record || depth > kEMMaxMimeDepth) return;
    Entity entity;
    ReadEntity(bytes, length, &entity);
    if (ContainsNoCase(entity.contentType, "multipart/") && entity.bodyLength > 0) {
        ZString boundary = GetHeaderParam(entity.contentType.CStr(), "boundary");
        if (!boundary.IsEmpty()) {
            SplitMultipart(entity, boundary, record, depth);
            return;
        }
    }
    ReadLeaf(entity, record);
}

} // namespace EMMime
