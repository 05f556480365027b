/*
 * Reads the members of a parsed JSON object with fallbacks instead of errors: text comes back
 * empty and numbers as 0, so a caller can try a second key or its own default.
 */
#include "ZWebShellJson.h"

#include <cmath>

#include "ZJson.h"
#include "ZUpdater.h"

ZString ZWebShellJsonText(const ZJsonValue* object, const char* key) {
    ZString out;
    ZUpdater::JsonString(out, object, key, "");
    return out;
}

ZString ZWebShellJsonEither(const ZJsonValue* object, const char* key, const char* fallback) {
    ZString out = ZWebShellJsonText(object, key);
    return out.Length() > 0 ? out : ZWebShellJsonText(object, fallback);
}

int64_t ZWebShellJsonInt(const ZJsonValue* object, const char* key) {
    double v = std::trunc(ZUpdater::JsonNumber(object, key, 0.0));
    // 9.2e18 lies just inside the int64 limit of about 9.223e18, which keeps the cast defined.
    // Before this, 2.9 has become 2 and -2.9 has become -2.
    if (!(v > -9.2e18 && v < 9.2e18)) return 0; // NaN, infinities, out of range
    return int64_t(v);
}

ZString ZWebShellWithoutV(const ZString& version) {
    char c = version.CharAt(0);
    if (c != 'v' && c != 'V') return version;
    ZString rest;
    version.Mid(rest, 1);
    return rest;
}
