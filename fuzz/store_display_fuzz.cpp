// The detail view's display path on arbitrary bodies and attachments: HTML
// (or text), content ids, types and data -> detail JSON. The JSON must
// parse, and its display HTML must hold only tags the sanitiser writes,
// no event handler attribute, and data URLs only as raster-image sources
// with base64 data. InlineCidImages also runs over the raw input (not
// sanitised) for memory safety.
#include "EMStore.h"
#include "ZFuzzHtmlOracle.h"
#include "ZJson.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using zfuzz::DecodeValue;
using zfuzz::Fail;
using zfuzz::Lower;

// "data:image/<raster type>;base64," (the type part in any case) and base64.
bool IsRasterDataUrl(const std::string& v) {
    size_t comma = v.find(',');
    if (comma == std::string::npos) return false;
    std::string head = Lower(v.substr(0, comma + 1)), data = v.substr(comma + 1);
    bool raster = false;
    for (const char* t : {"png", "jpeg", "jpg", "gif", "webp", "bmp", "x-icon", "avif"})
        raster = raster || head == std::string("data:image/") + t + ";base64,";
    return raster && !data.empty() &&
           data.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                  "0123456789+/=") == std::string::npos;
}

// No event handler; a value that is a data URL (whatever else may contain
// the letters) only as a raster image source.
void CheckAttribute(const std::string& tag, const std::string& name, const std::string& value) {
    if (name.rfind("on", 0) == 0) Fail();
    if (Lower(value).rfind("data:", 0) != 0) return;
    if (tag != "img" || name != "src" || !IsRasterDataUrl(value)) Fail();
}

size_t CheckTag(const std::string& out, size_t i) {
    bool closing = out.compare(i, 2, "</") == 0;
    size_t p = i + (closing ? 2 : 1);
    size_t nameEnd = p;
    while (nameEnd < out.size() && ((out[nameEnd] >= 'a' && out[nameEnd] <= 'z') ||
                                    (out[nameEnd] >= '0' && out[nameEnd] <= '9')))
        ++nameEnd;
    std::string tag = out.substr(p, nameEnd - p);
    if (tag.empty()) Fail();
    p = nameEnd;
    if (closing) {
        if (p >= out.size() || out[p] != '>') Fail();
        return p + 1;
    }
    while (p < out.size() && out[p] == ' ') {
        size_t eq = out.find("=\"", p + 1);
        if (eq == std::string::npos) Fail();
        std::string name = out.substr(p + 1, eq - p - 1);
        if (name.empty() ||
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") != std::string::npos)
            Fail();
        size_t close = out.find('"', eq + 2);
        if (close == std::string::npos) Fail();
        CheckAttribute(tag, name, DecodeValue(out.substr(eq + 2, close - eq - 2)));
        p = close + 1;
    }
    if (out.compare(p, 2, "/>") == 0) return p + 2;
    if (p >= out.size() || out[p] != '>') Fail();
    return p + 1;
}

void CheckHtml(const std::string& html) {
    for (size_t i = 0; i < html.size();) {
        if (html[i] == '>') Fail();
        i = html[i] == '<' ? CheckTag(html, i) : i + 1;
    }
}

// Input: a flags byte, then fields separated by 0x1F: the body, then
// (content id, type, data) per attachment.
void Fill(EMMessage& m, const uint8_t* data, size_t size) {
    std::string fields[7];
    size_t n = 0;
    for (size_t i = 1; i < size; i++) {
        if (data[i] == 0x1F && n + 1 < 7)
            n++;
        else if (data[i] != 0)
            fields[n] += char(data[i]);
    }
    (data[0] & 2 ? m.textBody : m.htmlBody) = ZString::FromCString(fields[0].c_str());
    m.attachmentCount = 2;
    for (int a = 0; a < 2; a++) {
        m.attachments[a].contentId = ZString::FromCString(fields[1 + 3 * a].c_str());
        m.attachments[a].mimeType = ZString::FromCString(fields[2 + 3 * a].c_str());
        m.attachments[a].dataBase64 = ZString::FromCString(fields[3 + 3 * a].c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 18) return 0;
    EMMessage m;
    Fill(m, data, size);
    bool block = data[0] & 1;
    ZString detail;
    EMStore::MessageDetailJson(detail, m, block);
    ZJsonValue root;
    if (ZJsonValue::Parse(&root, detail.CStr()) != ZJsonValue::kOk) Fail();
    const ZJsonValue* html = ZJsonValue::Find(&root, "sanitizedHtml");
    const ZJsonValue* blocked = ZJsonValue::Find(&root, "blockedExternalImages");
    if (!html || ZJsonValue::Kind(html) != ZJsonValue::kString || !blocked) Fail();
    if (!block && ZJsonValue::GetNumber(blocked) != 0) Fail();
    CheckHtml(std::string(ZJsonValue::GetString(html), ZJsonValue::StringLength(html)));
    ZJsonValue::Free(&root);

    ZString raw = data[0] & 2 ? m.textBody : m.htmlBody, inlined;
    EMStore::InlineCidImages(inlined, raw, m);
    return 0;
}
