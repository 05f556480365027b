// The envelope as one script with the envelope as a literal, for small
// answers: a function call would have the engine send its result back, a
// second wake-up of both processes for every answer.
#include <string_view>

#include "ZJson.h"
#include "ZWebView.h"

namespace {

constexpr int32_t kLiteralEnvelopeMax = 16384;
constexpr char kRecvOpen[] = "window.__zorvaRecv(";

} // namespace

bool ZWebView::LiteralEnvelopeScript(ZString& out, const char* envelope, int32_t length) {
    if (length > kLiteralEnvelopeMax) return false;
    const std::string_view text(envelope, size_t(length));
    if (text.find("__proto__") != text.npos || text.find("\xE2\x80\xA8") != text.npos ||
        text.find("\xE2\x80\xA9") != text.npos)
        return false;
    out.Clear();
    out.Reserve(int32_t(sizeof kRecvOpen) + length + 1);
    out.AppendRaw(int32_t(sizeof kRecvOpen) - 1, kRecvOpen);
    out.AppendRaw(length, envelope);
    ZJsonValue value{};
    if (ZJsonValue::Parse(&value, out.CStr() + sizeof kRecvOpen - 1) != ZJsonValue::kOk) {
        out.Clear();
        return false;
    }
    ZJsonValue::Free(&value);
    out.AppendChar(')');
    return true;
}
