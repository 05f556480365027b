// Page messages into the bridge's dispatcher, and the same bytes as a URL
// into the trust rule. Oracles: every script the dispatcher runs is valid
// UTF-8 and hands the receiver a valid JSON answer object; a trusted URL
// is the program's scheme or a file inside its web folder.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ZJson.h"
#include "ZRecordingWebBackend.h"
#include "ZUtf.h"
#include "ZWebView.h"

namespace {

constexpr const char* kWeb = "/opt/app/web/";

void Echo(const char* args, ZWebReply* reply, void*) {
    ZString s, json;
    ZWebView::JsonString(s, args, "s");
    json.AppendCString("{\"s\":\"");
    ZWebView::AppendJsonEscaped(json, s.CStr());
    json.AppendCString("\"}");
    reply->Resolve(json.CStr());
    reply->Release();
}

void Fail(const char* args, ZWebReply* reply, void*) {
    ZString code;
    ZWebView::JsonString(code, args, "c");
    reply->Reject(code.CStr(), args);
    reply->Release();
}

void Drop(const char*, ZWebReply* reply, void*) {
    reply->Release();
}

ZRecordingWebBackend* g_backend;
ZWebView* g_view;

void CheckScript(const ZString& script) {
    static const char kHead[] = "window.__zorvaRecv(JSON.parse(";
    const char* text = script.CStr();
    int32_t n = script.Length();
    if (!ZUtf::IsValidUtf8(text, n) || strncmp(text, kHead, sizeof kHead - 1) != 0) abort();
    ZString literal = ZString::FromData(text + sizeof kHead - 1, n - int32_t(sizeof kHead) - 1);
    ZJsonValue outer, inner;
    if (ZJsonValue::Parse(&outer, literal.CStr()) != ZJsonValue::kOk ||
        outer.kind != ZJsonValue::kString)
        abort();
    if (ZJsonValue::Parse(&inner, ZJsonValue::GetString(&outer)) != ZJsonValue::kOk ||
        inner.kind != ZJsonValue::kObject) {
        abort();
    }
    ZJsonValue::Free(&inner);
    ZJsonValue::Free(&outer);
}

bool StartsNoCase(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// An independent reading of "inside the web folder": the decoded path
// starts with the folder and has no "." or ".." segment or NUL.
bool InsideWebFolder(const char* url) {
    if (!StartsNoCase(url, "file:///")) return false;
    char path[8192];
    size_t n = 0;
    for (const char* p = url + 7; *p && *p != '?' && *p != '#' && n + 1 < sizeof path; ++p) {
        if (*p == '%') {
            char hex[3] = {p[1], p[1] != 0 ? p[2] : '\0', 0};
            char* end;
            long v = strtol(hex, &end, 16);
            if (end != hex + 2 || v == 0) return false;
            path[n++] = char(v);
            p += 2;
        } else {
            path[n++] = *p;
        }
    }
    path[n] = 0;
    if (strncmp(path, kWeb, strlen(kWeb)) != 0 || n <= strlen(kWeb)) return false;
    return strstr(path, "/../") == nullptr && strstr(path, "/./") == nullptr &&
           strcmp(path + n - 3, "/..") != 0 && strcmp(path + n - 2, "/.") != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_view == nullptr) {
        g_backend = new ZRecordingWebBackend();
        g_view = ZWebView::CreateWithBackend(g_backend);
        g_view->Bind("echo", Echo, nullptr);
        g_view->Bind("fail", Fail, nullptr);
        g_view->Bind("drop", Drop, nullptr);
    }
    ZString text = ZString::FromData(reinterpret_cast<const char*>(data), int32_t(size));
    g_view->DispatchMessage(text.CStr());
    for (int32_t i = 0; i < g_backend->ScriptCount(); ++i)
        CheckScript(g_backend->Script(i));
    g_backend->TakeScripts();
    if (ZWebView::IsTrustedOrigin(text.CStr(), kWeb) && !StartsNoCase(text.CStr(), "zorva:") &&
        !InsideWebFolder(text.CStr())) {
        abort();
    }
    return 0;
}
