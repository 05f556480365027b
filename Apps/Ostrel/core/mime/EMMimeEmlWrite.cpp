// The message writer: a fixed header order, a multipart/alternative with the
// text (quoted-printable) and HTML (base64) versions, and a multipart/mixed
// around it when an invitation or attachments come along.
#include <cstring>

#include "EMMailDomain.h"
#include "EMMimeAddress.h"
#include "EMMimeDate.h"
#include "EMMimeHeader.h"
#include "EMMimeHtml.h"
#include "EMMimeTransfer.h"
#include "EMMimeWriter.h"
#include "EMTextSink.h"
#include "ZFile.h"
#include "ZFileSystem.h"

namespace {

constexpr char kMixedBoundary[] = "----=_Part_Mixed_Brenlow_001A2B3C";
constexpr char kAltBoundary[] = "----=_Part_Alt_Brenlow_004D5E6F";
constexpr char kMailer[] = "X-Mailer: Brenlow Mail (Ostrel/1.0.11; Zorva Core)";
constexpr char kPreamble[] = "This is a multi-part message in MIME format.";
constexpr char kFallbackType[] = "application/octet-stream";
constexpr int32_t kReserve = 8192;

// Appends into one growing text; a failed growth is sticky and makes the
// whole result empty rather than a silently shortened message.
class Out {
public:
    Out() : m_sink(kReserve) {}
    void Put(const char* text) { m_sink.PutData(text, ZString::StrLen(text)); }
    void Put(const ZString& text) { m_sink.PutData(text.CStr(), text.Length()); }
    // Room for count bytes written in place, then Commit(count); null once
    // memory has failed.
    char* Room(int32_t count) {
        return m_sink.Ensure(count) ? m_sink.Raw() + m_sink.Length() : nullptr;
    }
    void Commit(int32_t count) { m_sink.Commit(count); }
    void Line(const char* text) {
        Put(text);
        Put("\r\n");
    }
    void Line(const char* name, const ZString& value) {
        Put(name);
        Put(value);
        Put("\r\n");
    }
    void Boundary(const char* boundary, bool closing = false) {
        Put("--");
        Put(boundary);
        Line(closing ? "--" : "");
    }
    ZString Take() { return m_sink.Take(); }

private:
    EMTextSink m_sink;
};

ZString Sanitized(const ZString& value) {
    return EMMime::SanitizeHeaderValue(value);
}

ZString AddressField(const ZString& value) {
    return EMMime::EncodeAddressList(Sanitized(value).CStr());
}

int64_t TimeOf(const EMMessage& message) {
    return message.dateSec > 0 ? message.dateSec : kEMFallbackTime;
}

ZString MessageIdOf(const EMMessage& message) {
    ZString id = Sanitized(message.messageId);
    if (!id.IsEmpty()) return id;
    ZString local = Sanitized(message.id);
    ZString::Format(id, "<%lld.%s@%s>", static_cast<long long>(TimeOf(message)),
                    local.IsEmpty() ? "mail" : local.CStr(), kEMMailDomain);
    return id;
}

void WriteHeaders(const EMMessage& m, Out& out) {
    ZString from = Sanitized(EMMime::FormatAddress(m.fromName.CStr(), m.fromAddr.CStr()));
    out.Line("From: ", from);
    if (!m.toList.IsEmpty()) out.Line("To: ", AddressField(m.toList));
    if (!m.ccList.IsEmpty()) out.Line("Cc: ", AddressField(m.ccList));
    if (!m.replyTo.IsEmpty()) out.Line("Reply-To: ", AddressField(m.replyTo));
    out.Line("Subject: ", EMMime::EncodeRfc2047(Sanitized(m.subject).CStr(), false));
    out.Line("Date: ", EMMime::FormatRfc5322Date(TimeOf(m)));
    out.Line("Message-ID: ", MessageIdOf(m));
    if (!m.inReplyTo.IsEmpty()) out.Line("In-Reply-To: ", Sanitized(m.inReplyTo));
    if (!m.references.IsEmpty()) out.Line("References: ", Sanitized(m.references));
    out.Line("MIME-Version: 1.0");
    out.Line(kMailer);
    ZString priority;
    ZString::Format(priority, "X-Priority: %d", m.priority > 0 ? m.priority : 3);
    out.Line(priority.CStr());
    if (m.requestReadReceipt && !m.fromAddr.IsEmpty())
        out.Line("Disposition-Notification-To: ", from);
}

void WriteBase64Body(const uint8_t* bytes, int32_t length, Out& out) {
    out.Put(EMMime::EncodeBase64(bytes, length, true));
    out.Put("\r\n");
}

void WriteAlternative(const EMMessage& m, Out& out) {
    ZString text = m.textBody.IsEmpty() ? EMMime::HtmlToText(m.htmlBody.CStr()) : m.textBody;
    ZString html = m.htmlBody.IsEmpty() ? EMMime::TextToHtml(text.CStr()) : m.htmlBody;
    out.Line("Content-Type: multipart/alternative; boundary=\"",
             ZString::FromCString(kAltBoundary) + "\"");
    out.Put("\r\n");
    out.Boundary(kAltBoundary);
    out.Line("Content-Type: text/plain; charset=\"UTF-8\"");
    out.Line("Content-Transfer-Encoding: quoted-printable");
    out.Put("\r\n");
    out.Put(EMMime::EncodeQuotedPrintable(reinterpret_cast<const uint8_t*>(text.CStr()),
                                          text.Length()));
    out.Put("\r\n");
    out.Boundary(kAltBoundary);
    out.Line("Content-Type: text/html; charset=\"UTF-8\"");
    out.Line("Content-Transfer-Encoding: base64");
    out.Put("\r\n");
    WriteBase64Body(reinterpret_cast<const uint8_t*>(html.CStr()), html.Length(), out);
    out.Boundary(kAltBoundary, true);
}

void WriteInvitation(const ZString& ics, Out& out) {
    out.Boundary(kMixedBoundary);
    out.Line("Content-Type: text/calendar; charset=\"UTF-8\"; method=REQUEST; name=\"invite.ics\"");
    out.Line("Content-Transfer-Encoding: base64");
    out.Line("Content-Disposition: attachment; filename=\"invite.ics\"");
    out.Put("\r\n");
    WriteBase64Body(reinterpret_cast<const uint8_t*>(ics.CStr()), ics.Length(), out);
}

bool IsTypeByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.' || c == '/' || c == '_';
}

// Only token bytes survive, so a stored type can never carry parameters or
// break the header; a type without "major/" falls back.
ZString AttachmentType(const ZString& mimeType) {
    ZString type;
    for (int32_t i = 0; i < mimeType.Length(); i++)
        if (IsTypeByte(mimeType.CStr()[i])) type.AppendChar(mimeType.CStr()[i]);
    if (type.FindChar('/') <= 0) type = ZString::FromCString(kFallbackType);
    return type;
}

ZString ContentIdOf(const ZString& contentId) {
    ZString id;
    for (int32_t i = 0; i < contentId.Length(); i++) {
        unsigned char c = static_cast<unsigned char>(contentId.CStr()[i]);
        if (c < 0x21 || c == '"' || c == '<' || c == '>' || c == '\\' || c == 0x7F) continue;
        id.AppendChar(char(c));
    }
    return id;
}

// The attachment's bytes: the in-memory copy, else the local file. False
// when the local file cannot be read, so no message goes out with an empty
// attachment in place of the file the user picked.
bool AttachmentContent(const EMAttachment& a, ZBytes* content, ZString* error) {
    if (!a.dataBase64.IsEmpty()) {
        *content = EMMime::DecodeBase64(a.dataBase64.CStr(), a.dataBase64.Length());
        return true;
    }
    if (a.localPath.IsEmpty()) return true;
    *content = ZFile::ReadAll(a.localPath.CStr());
    if (content->Size() > 0) return true;
    if (error) ZString::Format(*error, "Failed to read attachment file: %s", a.localPath.CStr());
    return false;
}

// The value of each standard Base64 character, -1 for every other byte; a
// table, since random text defeats branches.
struct Base64Values {
    int8_t value[256];
    constexpr Base64Values() : value() {
        for (int i = 0; i < 256; i++)
            value[i] = -1;
        for (int i = 0; i < 26; i++) {
            value['A' + i] = int8_t(i);
            value['a' + i] = int8_t(26 + i);
        }
        for (int i = 0; i < 10; i++)
            value['0' + i] = int8_t(52 + i);
        value[int('+')] = 62;
        value[int('/')] = 63;
    }
};
constexpr Base64Values kBase64Values;

// Whether text is exactly what encoding its bytes gives: whole groups of
// the standard alphabet, "=" only as final padding, the bits the padding
// drops zero. Such a text (what a compose or the reader keeps) is wrapped
// as it stands instead of being decoded and encoded again.
bool IsCanonicalBase64(const ZString& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.CStr());
    int32_t length = text.Length();
    if (length < 4 || length % 4 != 0) return false;
    int32_t pad = p[length - 1] == '=' ? (p[length - 2] == '=' ? 2 : 1) : 0;
    int8_t any = 0; // the sign bit survives when one byte is outside the alphabet
    for (int32_t i = 0; i < length - pad; i++)
        any |= kBase64Values.value[p[i]];
    if (any < 0) return false;
    int32_t last = kBase64Values.value[p[length - pad - 1]];
    return pad == 0 || (last & (pad == 1 ? 3 : 15)) == 0;
}

constexpr int32_t kLineChars = 76; // 57 bytes a line

int64_t WrappedLength(int32_t length) {
    return length + 2 * ((int64_t(length) + kLineChars - 1) / kLineChars - 1);
}

// Lines of 76 characters with CR LF between, as the wrapped encoder writes
// them; the text's wrapped length fits a string.
void PutWrapped(const ZString& text, Out& out) {
    int32_t length = text.Length(), total = int32_t(WrappedLength(length));
    char* p = out.Room(total);
    if (!p) return; // memory failed: the whole message comes out empty
    const char* from = text.CStr();
    for (int32_t at = 0; at < length; at += kLineChars) {
        int32_t n = length - at < kLineChars ? length - at : kLineChars;
        if (at > 0) {
            *p++ = '\r';
            *p++ = '\n';
        }
        memcpy(p, from + at, size_t(n));
        p += n;
    }
    out.Commit(total);
}

bool WriteAttachment(const EMAttachment& a, Out& out, ZString* error) {
    ZBytes content;
    bool asItStands =
        IsCanonicalBase64(a.dataBase64) && WrappedLength(a.dataBase64.Length()) <= ZStringMaxLength;
    if (!asItStands && !AttachmentContent(a, &content, error)) return false;
    ZString name = Sanitized(EMMime::EncodeRfc2047(a.fileName.CStr(), false));
    ZString contentId = ContentIdOf(a.contentId);
    out.Boundary(kMixedBoundary);
    out.Put("Content-Type: ");
    out.Put(AttachmentType(a.mimeType));
    out.Line("; name=\"", name + "\"");
    out.Line("Content-Transfer-Encoding: base64");
    if (!contentId.IsEmpty()) out.Line("Content-ID: <", contentId + ">");
    out.Put("Content-Disposition: ");
    out.Put(a.isInline ? "inline" : "attachment");
    out.Line("; filename=\"", name + "\"");
    out.Put("\r\n");
    if (asItStands)
        PutWrapped(a.dataBase64, out);
    else if (content.Size() > 0)
        out.Put(EMMime::EncodeBase64(content.Data(), content.Size(), true));
    out.Put("\r\n");
    return true;
}

} // namespace

namespace EMMime {

ZBytes BuildEml(const EMMessage& m, ZString* error) {
    if (error) error->Clear();
    Out out;
    WriteHeaders(m, out);
    bool invitation = m.hasCalendarInvite && !m.icsRaw.IsEmpty();
    int32_t count = m.attachmentCount < 0                   ? 0
                    : m.attachmentCount > kEMMaxAttachments ? kEMMaxAttachments
                                                            : m.attachmentCount;
    bool mixed = count > 0 || invitation;
    if (mixed) {
        out.Line("Content-Type: multipart/mixed; boundary=\"",
                 ZString::FromCString(kMixedBoundary) + "\"");
        out.Put("\r\n");
        out.Line(kPreamble);
        out.Boundary(kMixedBoundary);
    }
    WriteAlternative(m, out);
    if (mixed) {
        if (invitation) WriteInvitation(m.icsRaw, out);
        for (int32_t i = 0; i < count; i++)
            if (!WriteAttachment(m.attachments[i], out, error)) return ZBytes();
        out.Boundary(kMixedBoundary, true);
    }
    ZString text = out.Take();
    if (text.IsEmpty()) {
        if (error) error->AssignCString("Failed to build EML buffer");
        return ZBytes();
    }
    return ZBytes::FromData(text.CStr(), uint32_t(text.Length()));
}

bool WriteEmlFile(const EMMessage& message, const char* path, ZString* error) {
    if (error) error->Clear();
    if (!path || !path[0]) {
        if (error) error->AssignCString("Empty destination EML file path");
        return false;
    }
    ZString buildError;
    ZBytes bytes = BuildEml(message, &buildError);
    if (bytes.Size() == 0) {
        if (error) {
            if (buildError.IsEmpty())
                buildError = ZString::FromCString("Failed to build EML buffer");
            *error = buildError;
        }
        return false;
    }
    if (!ZFileSystem::WriteAtomic(path, bytes.Data(), uint32_t(bytes.Size()), false)) {
        if (error) error->AssignCString("Failed to write EML file to disk");
        return false;
    }
    return true;
}

} // namespace EMMime
