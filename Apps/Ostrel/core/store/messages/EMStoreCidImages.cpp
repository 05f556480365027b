// Inline images of the display HTML. The HTML is the sanitiser's output:
// tags it wrote with their attributes, and text. Only the value of an img
// tag's src attribute is ever replaced, and only by a data URL made of a
// vetted raster type and base64 bytes, so no text, style or other
// attribute of a message can be turned into markup.
#include "EMStoreMessageJson.h"

#include "ZAscii.h"

#include <cstring>

namespace {

struct InlineImage {
    ZString cid; // without angle brackets
    ZString url; // data:<type>;base64,<data>
};

const char* RasterType(const ZString& mimeType) {
    static const char* const kTypes[][2] = {
        {"image/png", "image/png"},       {"image/jpeg", "image/jpeg"}, {"image/jpg", "image/jpeg"},
        {"image/gif", "image/gif"},       {"image/webp", "image/webp"}, {"image/bmp", "image/bmp"},
        {"image/x-icon", "image/x-icon"}, {"image/avif", "image/avif"}};
    ZString type = mimeType;
    type.Trim();
    if (type.IsEmpty()) return "image/png";
    for (const auto& t : kTypes)
        if (ZAscii::EqualNoCase(type.CStr(), type.Length(), t[0], int32_t(strlen(t[0]))))
            return t[1];
    return nullptr;
}

bool IsBase64Byte(char c) {
    return ZAscii::IsLetter(c) || ZAscii::IsDigit(c) || c == '+' || c == '/' || c == '=';
}

// The base64 text without its line breaks and blanks; false when anything
// else is left (such bytes would end up inside the attribute).
bool CleanBase64(const ZString& data, ZString& out) {
    out.Reset();
    out.Reserve(data.Length());
    for (int32_t i = 0; i < data.Length(); i++) {
        char c = data.CStr()[i];
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
        if (!IsBase64Byte(c)) return false;
        out.AppendChar(c);
    }
    return !out.IsEmpty();
}

bool MakeImage(const EMAttachment& a, InlineImage& image) {
    if (a.contentId.IsEmpty() || a.dataBase64.IsEmpty()) return false;
    ZString cid = a.contentId;
    cid.Trim();
    if (cid.CharAt(0) == '<') cid.Mid(cid, 1);
    if (cid.Length() > 0 && cid.CharAt(cid.Length() - 1) == '>') cid.Left(cid, cid.Length() - 1);
    const char* type = RasterType(a.mimeType);
    ZString data;
    if (cid.IsEmpty() || !type || !CleanBase64(a.dataBase64, data)) return false;
    image.cid = cid;
    ZString::Format(image.url, "data:%s;base64,", type);
    image.url.Append(data);
    return true;
}

// The attribute value as the browser reads it, for the escapes the
// sanitiser writes; false for any other reference.
bool DecodeValue(const char* v, int32_t n, ZString& out) {
    static const char* const kRefs[][2] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}};
    out.Reset();
    for (int32_t i = 0; i < n;) {
        if (v[i] != '&') {
            out.AppendChar(v[i++]);
            continue;
        }
        bool known = false;
        for (const auto& ref : kRefs) {
            int32_t len = int32_t(strlen(ref[0]));
            if (n - i >= len && memcmp(v + i, ref[0], size_t(len)) == 0) {
                out.AppendCString(ref[1]);
                i += len;
                known = true;
                break;
            }
        }
        if (!known) return false;
    }
    return true;
}

// The image whose "cid:" or "CID:" URL the whole value is, or null.
const InlineImage* ImageFor(const ZString& value, const InlineImage* images, int32_t count) {
    const char* v = value.CStr();
    if (value.Length() < 5 || (memcmp(v, "cid:", 4) != 0 && memcmp(v, "CID:", 4) != 0))
        return nullptr;
    for (int32_t i = 0; i < count; i++) {
        const ZString& cid = images[i].cid;
        if (value.Length() == cid.Length() + 4 &&
            memcmp(v + 4, cid.CStr(), size_t(cid.Length())) == 0)
            return &images[i];
    }
    return nullptr;
}

struct TagScan {
    const char* in;
    int32_t n;
    const InlineImage* images;
    int32_t imageCount;
    ZString& out;
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsNameByte(char c) {
    return !IsSpace(c) && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && c != '<';
}

// One attribute at i of a tag ending at end; copies it, with an img src
// value replaced when it names an inline image. Returns the next index.
int32_t CopyAttribute(TagScan& s, int32_t i, int32_t end, bool isImg) {
    int32_t nameAt = i;
    while (i < end && IsNameByte(s.in[i]))
        i++;
    bool isSrc = isImg && ZAscii::EqualNoCase(s.in + nameAt, i - nameAt, "src", 3);
    int32_t afterName = i;
    while (i < end && IsSpace(s.in[i]))
        i++;
    if (i >= end || s.in[i] != '=') {
        s.out.AppendData(s.in + nameAt, afterName - nameAt);
        return afterName;
    }
    i++;
    while (i < end && IsSpace(s.in[i]))
        i++;
    int32_t valueAt = i, valueEnd;
    char quote = i < end && (s.in[i] == '"' || s.in[i] == '\'') ? s.in[i] : 0;
    if (quote) {
        const char* close =
            static_cast<const char*>(memchr(s.in + i + 1, quote, size_t(end - i - 1)));
        valueEnd = close ? int32_t(close - s.in) : end;
        i = close ? valueEnd + 1 : end;
        valueAt++;
    } else {
        while (i < end && !IsSpace(s.in[i]))
            i++;
        valueEnd = i;
    }
    ZString value;
    const InlineImage* image = nullptr;
    if (isSrc && DecodeValue(s.in + valueAt, valueEnd - valueAt, value))
        image = ImageFor(value, s.images, s.imageCount);
    if (!image) {
        s.out.AppendData(s.in + nameAt, i - nameAt);
        return i;
    }
    s.out.AppendData(s.in + nameAt, afterName - nameAt);
    s.out.AppendCString("=\"");
    s.out.Append(image->url);
    s.out.AppendChar('"');
    return i;
}

// The tag at i ('<' and a letter); returns the index after it.
int32_t CopyTag(TagScan& s, int32_t i) {
    int32_t end = i + 1;
    char quote = 0;
    for (; end < s.n; end++) {
        char c = s.in[end];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    int32_t nameEnd = i + 1;
    while (nameEnd < end && IsNameByte(s.in[nameEnd]))
        nameEnd++;
    bool isImg = ZAscii::EqualNoCase(s.in + i + 1, nameEnd - i - 1, "img", 3);
    s.out.AppendData(s.in + i, nameEnd - i);
    for (int32_t at = nameEnd; at < end;) {
        if (IsNameByte(s.in[at]))
            at = CopyAttribute(s, at, end, isImg);
        else
            s.out.AppendChar(s.in[at++]);
    }
    if (end < s.n) s.out.AppendChar('>');
    return end + 1;
}

} // namespace

namespace EMStore {

void InlineCidImages(ZString& out, const ZString& html, const EMMessage& message) {
    InlineImage images[kEMMaxAttachments];
    int32_t count = 0;
    int32_t slots =
        message.attachmentCount < kEMMaxAttachments ? message.attachmentCount : kEMMaxAttachments;
    for (int32_t i = 0; i < slots; i++)
        if (MakeImage(message.attachments[i], images[count])) count++;
    if (html.IsEmpty() || count == 0) {
        out = html;
        return;
    }
    ZString result;
    result.Reserve(html.Length() + 256);
    TagScan s{html.CStr(), html.Length(), images, count, result};
    for (int32_t i = 0; i < s.n;) {
        if (s.in[i] == '<' && i + 1 < s.n && ZAscii::IsLetter(s.in[i + 1])) {
            i = CopyTag(s, i);
            continue;
        }
        const char* next = static_cast<const char*>(memchr(s.in + i + 1, '<', size_t(s.n - i - 1)));
        int32_t run = next ? int32_t(next - s.in) : s.n;
        result.AppendData(s.in + i, run - i);
        i = run;
    }
    out = result;
}

} // namespace EMStore
