// Which pages may talk to the native side: the program's own web folder
// and its "zorva:" scheme, nothing else.
#include "ZWebView.h"

namespace {

bool StartsNoCase(const char* text, const char* prefix) {
    for (int32_t i = 0; prefix[i] != 0; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

// The path of a "file:///..." URL, percent-decoded, without query or
// fragment; false when it holds an encoded separator or NUL, a bad escape,
// a backslash or a "." or ".." segment.
bool DecodeFilePath(ZString& out, const char* url) {
    if (!StartsNoCase(url, "file:///")) return false;
    out.Clear();
    for (int32_t i = 7; url[i] != 0 && url[i] != '?' && url[i] != '#'; ++i) {
        char c = url[i];
        if (c == '%') {
            const char pair[5] = {'0', '0', url[i + 1], url[i + 1] != 0 ? url[i + 2] : '\0', 0};
            int32_t value = ZWebView::ParseHex4(pair);
            if (value <= 0 || value == '/' || value == '\\') return false;
            c = char(value);
            i += 2;
        }
        if (c == '\\') return false;
        out.AppendChar(c);
    }
    const char* path = out.CStr();
    for (int32_t i = 0; path[i] != 0; ++i) {
        if (path[i] != '/') continue;
        int32_t dots = 0;
        while (path[i + 1 + dots] == '.')
            ++dots;
        char after = path[i + 1 + dots];
        if ((dots == 1 || dots == 2) && (after == '/' || after == 0)) return false;
    }
    return true;
}

} // namespace

bool ZWebView::IsTrustedOrigin(const char* url, const char* webFolder) {
    if (url == nullptr || url[0] == 0) return false;
    if (StartsNoCase(url, "zorva:")) return true;
    if (webFolder == nullptr || webFolder[0] != '/') return false;
    ZString path;
    if (!DecodeFilePath(path, url)) return false;
    int32_t n = ZString::StrLen(webFolder);
    if (webFolder[n - 1] != '/' || path.Length() <= n) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (path.CStr()[i] != webFolder[i]) return false;
    }
    return true;
}

bool ZWebView::IsAllowedNavigation(const char* url, const char* webFolder) {
    if (url == nullptr) return false;
    ZString lower = ZString::FromCString(url);
    lower.MakeLower();
    if (lower.Compare("about:srcdoc") == 0 || lower.Compare("about:blank") == 0) return true;
    return IsTrustedOrigin(url, webFolder);
}
