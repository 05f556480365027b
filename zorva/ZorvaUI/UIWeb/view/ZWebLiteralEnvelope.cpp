// The envelope as one script with the envelope as a literal, for small
// answers: a function call would have the engine send its result back, a
// second wake-up of both processes for every answer. Only a text that
// parses as JSON goes this way, so the page still gets data and never
// code; a "__proto__" key (however its letters are escaped) or a raw line
// or paragraph separator would mean something else in a literal, so such
// a text keeps the value path.
#include <string_view>

#include "ZJson.h"
#include "ZWebView.h"

namespace {

constexpr int32_t kLiteralEnvelopeMax = 16384;
constexpr char kRecvOpen[] = "window.__zorvaRecv(";
constexpr char kProto[] = "__proto__";

// Keys as JSON.parse reads them, escapes decoded: in a literal, such a key
// sets the object's prototype instead of making a member.
bool HasProtoKey(const ZJsonValue* v) {
    if (ZJsonValue::Kind(v) == ZJsonValue::kArray) {
        for (uint64_t i = 0; i < ZJsonValue::ArraySize(v); i++)
            if (HasProtoKey(ZJsonValue::At(v, i))) return true;
    } else if (ZJsonValue::Kind(v) == ZJsonValue::kObject) {
        for (uint64_t i = 0; i < ZJsonValue::ObjectSize(v); i++) {
            const std::string_view key(ZJsonValue::KeyAt(v, i), ZJsonValue::KeyLengthAt(v, i));
            if (key == kProto || HasProtoKey(ZJsonValue::ValueAt(v, i))) return true;
        }
    }
    return false;
}

} // namespace

bool ZWebView::LiteralEnvelopeScript(ZString& out, const char* envelope, int32_t length) {
    out.Clear();
    if (length > kLiteralEnvelopeMax) return false;
    const std::string_view text(envelope, size_t(length));
    if (text.find("\xE2\x80\xA8") != text.npos || text.find("\xE2\x80\xA9") != text.npos)
        return false;
    out.Reserve(int32_t(sizeof kRecvOpen) + length + 1);
    out.AppendRaw(int32_t(sizeof kRecvOpen) - 1, kRecvOpen);
    out.AppendRaw(length, envelope);
    ZJsonValue value{};
    bool literal = ZJsonValue::Parse(&value, out.CStr() + sizeof kRecvOpen - 1) == ZJsonValue::kOk;
    literal = literal && !HasProtoKey(&value);
    ZJsonValue::Free(&value);
    if (!literal) {
        out.Clear();
        return false;
    }
    out.AppendChar(')');
    return true;
}
