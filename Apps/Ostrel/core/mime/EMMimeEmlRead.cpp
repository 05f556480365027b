// A whole message into a record: the message's own headers, then the MIME
// walk over the same bytes, then body completion and the snippet.
#include "EMMimeAddress.h"
#include "EMMimeDate.h"
#include "EMMimeHeader.h"
#include "EMMimeHtml.h"
#include "EMMimeReader.h"
#include "EMMimeWriter.h"
#include "ZFile.h"

namespace {

constexpr int32_t kSnippetBytes = 160;
// Enough for a header line that starts within the kept header block to be
// read whole up to its cap.
constexpr int32_t kHeaderProbeBytes = kEMMaxHeaderBlockBytes + 2 * kEMMaxHeaderLineBytes;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Leading integer of an X-Priority value: 1-2 are high, 4-5 low, the rest
// normal.
int32_t PriorityFrom(const ZString& value) {
    const char* p = value.CStr();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    int64_t number = 0;
    while (IsDigit(*p) && number < 1000)
        number = number * 10 + (*p++ - '0');
    if (negative) number = -number;
    if (number == 1 || number == 2) return 1;
    if (number == 4 || number == 5) return 5;
    return 3;
}

// Where to cut at most `limit` bytes of UTF-8 without splitting a character.
int32_t SnippetCut(const char* text, int32_t limit) {
    auto continuation = [&](int32_t i) { return (uint8_t(text[i]) & 0xC0) == 0x80; };
    int32_t cut = limit;
    while (cut > 0 && continuation(cut)) {
        int32_t back = 1;
        while (back <= 4 && cut - back > 0 && continuation(cut - back))
            back++;
        if (back > 4) {
            cut -= 5; // a run longer than one character: step over it and look again
            continue;
        }
        cut -= back;
        break;
    }
    if (cut <= 0) return limit;
    return cut;
}

bool SnippetSpace(char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

// The body with line breaks as blanks, trimmed, without a leading "96 ",
// cut to kSnippetBytes with "..." when longer. Only the bytes that can
// reach the snippet are copied: bodies can be long.
ZString MakeSnippet(const ZString& textBody) {
    const char* text = textBody.CStr();
    int32_t from = 0, to = textBody.Length();
    while (from < to && SnippetSpace(text[from]))
        from++;
    while (to > from && SnippetSpace(text[to - 1]))
        to--;
    if (to - from > 3 && text[from] == '9' && text[from + 1] == '6' &&
        (text[from + 2] == ' ' || text[from + 2] == '\r' || text[from + 2] == '\n')) {
        from += 3;
        while (from < to && SnippetSpace(text[from]))
            from++;
    }
    int32_t length = to - from;
    // SnippetCut looks at the byte after the limit.
    ZString snippet =
        ZString::FromData(text + from, length > kSnippetBytes ? kSnippetBytes + 1 : length);
    snippet.ReplaceChar('\r', ' ');
    snippet.ReplaceChar('\n', ' ');
    if (length > kSnippetBytes) {
        snippet.Left(snippet, SnippetCut(snippet.CStr(), kSnippetBytes));
        snippet.AppendCString("...");
    }
    return snippet;
}

// A file saved by a Windows program may start with a UTF-8 byte-order mark:
// read as part of a header name, it would make the first header no header.
int32_t ByteOrderMarkLength(const uint8_t* bytes, int32_t length) {
    return length > 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
}

void SetError(ZString* error, const char* text) {
    if (error) error->AssignCString(text);
}

// A cut address list keeps its whole mailboxes (up to the last separator)
// and ends with the mark as a comment of its own, "(…)", which no reader
// takes for an address: a reply to all never gets a half address.
void MarkCutList(ZString& list) {
    const char* text = list.CStr();
    int32_t end = list.Length();
    while (end > 0 && text[end - 1] != ',' && text[end - 1] != ';')
        end--;
    list.Left(list, end > 0 ? end - 1 : 0);
    list.AppendCString(end > 0 ? ", (" : "(");
    list.AppendCString(kEMCutMark);
    list.AppendChar(')');
}

bool WasCut(const EMHeaderPair* pairs, int32_t count, const char* name) {
    const EMHeaderPair* pair = EMMime::FindHeaderPair(pairs, count, name);
    return pair && pair->cut;
}

// A shown field whose line was cut ends with the mark. Ids and references
// go into replies' headers: they were cut on a whole id and stay unmarked.
void MarkCutFields(const EMHeaderPair* pairs, int32_t count, EMMessage* record) {
    static const struct {
        const char* header;
        ZString EMMessage::*list;
    } kLists[] = {{"To", &EMMessage::toList},
                  {"Cc", &EMMessage::ccList},
                  {"Bcc", &EMMessage::bccList},
                  {"Reply-To", &EMMessage::replyTo}};
    for (const auto& shown : kLists)
        if (WasCut(pairs, count, shown.header)) MarkCutList(record->*shown.list);
    if (WasCut(pairs, count, "From")) record->fromName.AppendCString(kEMCutMark);
    if (WasCut(pairs, count, "Subject")) record->subject.AppendCString(kEMCutMark);
    for (int32_t i = 0; i < count; i++)
        record->headersCut = record->headersCut || pairs[i].cut;
}

// The header block as it stands, or its first kEMMaxHeaderBlockBytes on a
// whole character with the cut mark.
void KeepRawHeaders(const uint8_t* bytes, int32_t headerLength, EMMessage* record) {
    const char* text = reinterpret_cast<const char*>(bytes);
    if (headerLength <= kEMMaxHeaderBlockBytes) {
        record->rawHeaders = ZString::FromData(text, headerLength);
        return;
    }
    int32_t keep = kEMMaxHeaderBlockBytes;
    while (keep > kEMMaxHeaderBlockBytes - 4 && (uint8_t(text[keep]) & 0xC0) == 0x80)
        keep--;
    record->rawHeaders = ZString::FromData(text, keep);
    record->rawHeaders.AppendCString(kEMCutMark);
    record->headersCut = true;
}

void ReadMessageHeaders(const EMHeaderPair* pairs, int32_t count, EMMessage* record) {
    auto header = [&](const char* name) { return EMMime::FindHeader(pairs, count, name); };
    EMMime::ParseMailbox(header("From").CStr(), &record->fromName, &record->fromAddr);
    record->toList = EMMime::DecodeAddressList(header("To").CStr());
    record->ccList = EMMime::DecodeAddressList(header("Cc").CStr());
    record->bccList = EMMime::DecodeAddressList(header("Bcc").CStr());
    record->replyTo = EMMime::DecodeAddressList(header("Reply-To").CStr());
    record->subject = EMMime::DecodeRfc2047(header("Subject").CStr());
    if (record->subject.IsEmpty()) record->subject = ZString::FromCString("(无主题)");
    record->messageId = header("Message-ID");
    record->inReplyTo = header("In-Reply-To");
    record->references = header("References");
    record->dateSec = EMMime::ParseRfc5322Date(header("Date").CStr());
    ZString priority = header("X-Priority");
    if (!priority.IsEmpty()) record->priority = PriorityFrom(priority);
    record->requestReadReceipt = !header("Disposition-Notification-To").IsEmpty();
    MarkCutFields(pairs, count, record);
    record->threadId = EMMime::NormalizeSubject(record->subject.CStr());
}

} // namespace

namespace EMMime {

bool ParseEml(const uint8_t* bytes, uint32_t length, EMMessage* record, ZString* error) {
    if (error) error->Clear();
    if (!bytes || length == 0 || !record) {
        SetError(error, "Empty EML buffer");
        return false;
    }
    if (length > uint32_t(ZBytesMaxSize)) {
        SetError(error, "EML buffer too large");
        return false;
    }
    EMMessage fresh;
    EMMessage::MoveAssign(*record, fresh);
    record->sizeBytes = length;
    int32_t skip = ByteOrderMarkLength(bytes, int32_t(length));
    bytes += skip;
    int32_t size = int32_t(length) - skip;
    EMHeaderPair pairs[kEMMessageHeaderCapacity];
    int32_t headerLength = 0;
    int32_t count = ParseHeaders(bytes, size, pairs, kEMMessageHeaderCapacity, &headerLength);
    if (count == 0) {
        SetError(error, "No valid RFC 5322 headers found in EML");
        return false;
    }
    KeepRawHeaders(bytes, headerLength, record);
    ReadMessageHeaders(pairs, count, record);
    ParseMimePart(bytes, size, record, 0);
    if (record->htmlBody.IsEmpty() && !record->textBody.IsEmpty())
        record->htmlBody = TextToHtml(record->textBody.CStr());
    if (record->textBody.IsEmpty() && !record->htmlBody.IsEmpty())
        record->textBody = HtmlToText(record->htmlBody.CStr());
    record->sanitizedHtml = SanitizeHtml(record->htmlBody.CStr(), true, nullptr);
    record->snippet = MakeSnippet(record->textBody);
    return true;
}

bool ReadEmlBytes(const char* path, ZBytes* out, ZString* error) {
    if (error) error->Clear();
    *out = ZBytes();
    if (!path || !path[0]) {
        SetError(error, "Empty EML file path");
        return false;
    }
    ZFile file;
    uint64_t size = file.OpenRead(path) ? file.Size() : 0;
    if (size > kEMMaxEmlFileBytes) {
        SetError(error, "EML file is larger than 256 MiB");
        return false;
    }
    ZBytes bytes = ZBytes::WithSize(int32_t(size), false);
    uint8_t* data = bytes.WritableData();
    // The header block is looked for in the first bytes: a file without one
    // is refused before the rest is read.
    int32_t probe = size < uint64_t(kHeaderProbeBytes) ? int32_t(size) : kHeaderProbeBytes;
    if (size == 0 || bytes.Size() != int64_t(size) || file.ReadInto(data, probe) != probe) {
        SetError(error, "Failed to read EML file from disk");
        return false;
    }
    EMHeaderPair first;
    int32_t headerLength = 0;
    int32_t skip = ByteOrderMarkLength(data, probe);
    if (ParseHeaders(data + skip, probe - skip, &first, 1, &headerLength) == 0) {
        SetError(error, "No valid RFC 5322 headers found in EML");
        return false;
    }
    int32_t rest = int32_t(size) - probe;
    if (rest > 0 && file.ReadInto(data + probe, rest) != rest) {
        SetError(error, "Failed to read EML file from disk");
        return false;
    }
    *out = bytes;
    return true;
}

bool ReadEmlFile(const char* path, EMMessage* record, ZString* error) {
    ZBytes content;
    if (!ReadEmlBytes(path, &content, error)) return false;
    return ParseEml(content.Data(), uint32_t(content.Size()), record, error);
}

} // namespace EMMime
