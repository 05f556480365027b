// Leaves of the MIME walk: the text and HTML bodies, the calendar
// invitation and the attachment slots.
#include "EMMimeCharset.h"
#include "EMMimeEntity.h"
#include "EMMimeHtml.h"
#include "EMMimeReader.h"
#include "EMMimeScan.h"
#include "EMMimeTransfer.h"
#include "EMMimeWriter.h"
#include "ZAscii.h"
#include "ZSha256.h"

namespace {

using EMMimeScan::ContainsNoCase;

ZString FileNameOf(const EMEntity& entity) {
    ZString name = EMMime::GetHeaderParam(entity.disposition.CStr(), "filename");
    if (name.IsEmpty()) name = EMMime::GetHeaderParam(entity.contentType.CStr(), "name");
    return name;
}

ZString ToText(const ZBytes& content, const ZString& charset) {
    return EMMime::DecodeCharset(content.Data(), uint32_t(content.Size()), charset.CStr());
}

// Body text without its final line end, which carries nothing to show.
ZString ToBodyText(const ZBytes& content, const ZString& charset) {
    ZString text = ToText(content, charset);
    int32_t n = text.Length();
    if (n > 0 && text.CStr()[n - 1] == '\n') n--;
    if (n > 0 && text.CStr()[n - 1] == '\r') n--;
    if (n < text.Length()) text.Left(text, n);
    return text;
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

void AddAttachment(const EMEntity& entity, const ZString& fileName, const ZBytes& content,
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

bool HasBody(const EMMessage* record) {
    return !record->textBody.IsEmpty() || !record->htmlBody.IsEmpty();
}

// A later text part of a mixed message (a list footer, the text after an
// inline image) goes after the body in each version the message has.
void AppendToBody(const ZString& text, bool html, EMMessage* record) {
    if (html && record->htmlBody.IsEmpty())
        record->htmlBody = EMMime::TextToHtml(record->textBody.CStr());
    if (!record->htmlBody.IsEmpty())
        record->htmlBody.Append(html ? text : EMMime::TextToHtml(text.CStr()));
    if (record->textBody.IsEmpty()) return;
    record->textBody.AppendCString("\r\n");
    record->textBody.Append(html ? EMMime::HtmlToText(text.CStr()) : text);
}

// An inline text or HTML part. Returns false when it is to be kept as an
// attachment instead (or as well).
bool ReadTextPart(const ZString& text, bool html, bool named, EMContainer container,
                  EMMessage* record) {
    ZString& field = html ? record->htmlBody : record->textBody;
    if (named) {
        // A named text part shows as the body only when there is no other.
        if (!HasBody(record)) field = text;
        return false;
    }
    bool followsBody = container == EMContainer::kMixed || container == EMContainer::kDigest;
    if (followsBody && HasBody(record))
        AppendToBody(text, html, record);
    else if (field.IsEmpty())
        field = text;
    return true;
}

} // namespace

void EMReadLeaf(const EMEntity& entity, EMContainer container, EMMessage* record) {
    ZBytes content = EMMime::DecodeTransferEncoding(entity.body, entity.bodyLength,
                                                    entity.transferEncoding.CStr());
    ZString charset = EMMime::GetHeaderParam(entity.contentType.CStr(), "charset");
    ZString fileName = FileNameOf(entity);
    bool attachment = ContainsNoCase(entity.disposition, "attachment");
    if (ContainsNoCase(entity.contentType, "text/calendar") || fileName.Find(".ics") >= 0) {
        if (content.Size() == 0) return;
        record->icsRaw = ToText(content, charset);
        record->hasCalendarInvite = true;
        return;
    }
    bool plain = ContainsNoCase(entity.contentType, "text/plain");
    bool html = !plain && ContainsNoCase(entity.contentType, "text/html");
    if (content.Size() == 0) return;
    if (!attachment && (plain || html) &&
        ReadTextPart(ToBodyText(content, charset), html, !fileName.IsEmpty(), container, record))
        return;
    AddAttachment(entity, fileName, content, record);
}
