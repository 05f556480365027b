/*
 * Splits a response head into lines and turns the recognised ones into fields of ZHttpResponse.
 * ForEachLine cuts the block at each CRLF, ValueOf matches a name and finds its value, and small
 * Set and Take helpers store it; the common parser and the TLS re-read share all three. Neither of
 * them resets the response, so a field whose header is absent keeps what it held before. A
 * repeated text header replaces the earlier value, while the chunked, close and keep-alive flags
 * are only ever raised.
 */
#include "ZHttpResponseHead.h"

#include "ZHttpText.h"

static constexpr int64_t kMaxInt64 = 0x7fffffffffffffffLL;

namespace {

// A view into the caller's bytes without the CRLF. It is not null-terminated, so every helper has
// to work with the length.
struct Line {
    const char* at;
    int32_t length;
};

// The value of `line` if it is the named header, else null.
const char* ValueOf(const Line& line, const char* name, int32_t* valueLength) {
    int32_t n = ZString::StrLen(name);
    // The colon must follow the name directly. This test also proves length > n, so the n + 1 step
    // below cannot pass the end. For "ETag: abc" n is 4, the value starts at index 6 and its
    // length is 3. A header with an empty value still gives a non-null pointer, with length 0.
    if (!ZHttpLineHasName(line.at, line.length, name, n)) return nullptr;
    const char* end = line.at + line.length;
    const char* value = ZHttpSkipBlanks(line.at + n + 1, end);
    *valueLength = int32_t(end - value);
    return value;
}

void SetCut(ZString* field, const char* value, int32_t length, int32_t cap) {
    *field = ZString::FromData(value, length < cap ? length : cap);
}

void SetLocation(ZHttpResponse* r, const char* value, int32_t length, int32_t cap) {
    // The flag is written either way, so a later Location that fits also clears the mark left by
    // an earlier one. A shortened URL would name another resource, hence empty rather than cut.
    r->locationTooLong = length > cap ? 1 : 0;
    if (length > cap)
        r->location.Clear();
    else
        r->location = ZString::FromData(value, length);
}

// Accepts digits with blanks around them and nothing else: an empty value, a sign or a list such
// as "5, 5" is refused, and *out is then left untouched.
bool ParseContentLength(const char* value, int32_t length, int64_t* out) {
    const char* end = value + length;
    const char* at = ZHttpSkipBlanks(value, end);
    int64_t n = 0;
    int32_t digits = 0;
    for (; at < end && *at >= '0' && *at <= '9'; at++, digits++) {
        int32_t d = *at - '0';
        // Tests n * 10 + d against the maximum without computing it. With n = 922337203685477580
        // the digit 7 still fits and gives exactly kMaxInt64, while 8 lowers the bound to ...579
        // and is refused.
        if (n > (kMaxInt64 - d) / 10) return false;
        n = n * 10 + d;
    }
    if (digits == 0 || ZHttpSkipBlanks(at, end) != end) return false;
    *out = n;
    return true;
}

void TakeContentLength(ZHttpResponse* r, const char* value, int32_t length, bool* seen,
                       bool* malformed) {
    int64_t n = -1;
    // Two equal lengths are accepted, so 5 and 5 keep 5, but 5 and 6 leave the body length unknown
    // (-1).
    if (!ParseContentLength(value, length, &n) || (*seen && n != r->contentLength)) {
        r->contentLength = -1;
        *malformed = true;
        return;
    }
    // Once a line was malformed, a later valid one must not bring a length back; the field stays
    // -1 for the rest of the block.
    if (!*malformed) r->contentLength = n;
    *seen = true;
}

void TakeConnection(ZHttpResponse* r, const char* value, int32_t length) {
    if (length >= 5 && ZHttpEqualNoCase(value, "close", 5))
        r->connectionClose = 1;
    else if (ZHttpHasToken(value, length, "keep-alive"))
        r->keepAlive = 1;
}

// Reads the leading digits and sticks at kMaxInt64 instead of failing. The count goes on past that
// point, so the caller can still tell where the digits ended.
int64_t SaturatingDigits(const char* at, const char* end, int32_t* count) {
    int64_t n = 0;
    *count = 0;
    for (; at < end && *at >= '0' && *at <= '9'; at++, (*count)++) {
        int32_t d = *at - '0';
        n = (n > (kMaxInt64 - d) / 10) ? kMaxInt64 : n * 10 + d;
    }
    return n;
}

// Passes each line to fn, including a last one without CRLF. Empty lines arrive with length 0 and
// match no header name.
template <class Fn>
void ForEachLine(const char* lines, int32_t length, Fn fn) {
    const char* at = lines;
    const char* end = lines + length;
    while (at < end) {
        const char* lineEnd = ZHttpFindCrlf(at, end);
        fn(Line{at, int32_t(lineEnd - at)});
        // Only a CRLF that was found is stepped over; without one lineEnd is already the end, and
        // adding 2 would leave the buffer.
        at = lineEnd + (lineEnd < end ? 2 : 0);
    }
}

} // namespace

bool ZHttpHasToken(const char* value, int32_t length, const char* token) {
    int32_t n = ZString::StrLen(token);
    // Tries every offset, since a match inside a longer word must not stop the search. In
    // "Upgrade, keep-alive" (19 bytes) the token of 10 matches at 9, after a space and up to the
    // end; in "not-keep-alive" the "-" before it rules it out.
    for (int32_t i = 0; i + n <= length; i++) {
        if (!ZHttpEqualNoCase(value + i, token, n)) continue;
        bool startOk = i == 0 || value[i - 1] == ' ' || value[i - 1] == '\t' || value[i - 1] == ',';
        char after = i + n < length ? value[i + n] : '\0';
        bool endOk =
            i + n == length || after == ' ' || after == '\t' || after == ',' || after == '\r';
        if (startOk && endOk) return true;
    }
    return false;
}

bool ZHttpParseStatusLine(const char* line, int32_t length, int32_t* status, ZString* version) {
    const char* end = line + length;
    const char* lineEnd = ZHttpFindCrlf(line, end);
    const char* space = line;
    while (space < lineEnd && *space != ' ')
        space++;
    // A space and three digits take 4 bytes. A line without any space fails here too, because
    // space then equals lineEnd. The outputs are not written on failure.
    if (lineEnd - space < 4) return false;
    const char* d = space + 1;
    for (int32_t i = 0; i < 3; i++)
        if (d[i] < '0' || d[i] > '9') return false;
    // A fourth digit makes the code invalid ("HTTP/1.1 2000"), while a line that ends right after
    // the third is accepted without a reason phrase.
    if (d + 3 < lineEnd && d[3] >= '0' && d[3] <= '9') return false;
    *status = (d[0] - '0') * 100 + (d[1] - '0') * 10 + (d[2] - '0');
    version->Clear();
    // The version is optional for success: a line that does not begin with "HTTP/" still gives its
    // status, with an empty version.
    if (lineEnd - line >= 6 && ZHttpEqualNoCase(line, "HTTP/", 5)) {
        const char* v = line + 5;
        const char* vEnd = v;
        while (vEnd < lineEnd && vEnd - v < 8 && *vEnd != ' ' && *vEnd != '\r' && *vEnd != '\n')
            vEnd++;
        *version = ZString::FromData(v, int32_t(vEnd - v));
    }
    return true;
}

// Works through the directives between semicolons and collects into locals. The outputs are set to
// "off" first and filled only at the end, so no failure leaves half a policy. For
// max-age="31536000"; includeSubDomains it gives 31536000 and true.
bool ZHttpParseHsts(const char* value, int32_t length, int64_t* maxAge, bool* includeSubdomains) {
    *maxAge = -1;
    *includeSubdomains = false;
    int64_t age = -1;
    bool include = false;
    const char* at = value;
    const char* end = value + length;
    // Runs at least once, and once more after a trailing semicolon; the empty part this gives is
    // skipped below. Unknown directives are passed over without making the value invalid.
    for (bool more = true; more;) {
        const char* semi = at;
        while (semi < end && *semi != ';')
            semi++;
        const char* s = ZHttpSkipBlanks(at, semi);
        const char* e = semi;
        while (e > s && (e[-1] == ' ' || e[-1] == '\t'))
            e--;
        more = semi < end;
        at = more ? semi + 1 : end;
        if (s == e) continue;
        // Without "=" eq ends up at e, which is how the checks below tell a bare name from one
        // with a value.
        const char* eq = s;
        while (eq < e && *eq != '=')
            eq++;
        const char* nameEnd = eq;
        while (nameEnd > s && (nameEnd[-1] == ' ' || nameEnd[-1] == '\t'))
            nameEnd--;
        int32_t nameLength = int32_t(nameEnd - s);
        if (nameLength == 7 && ZHttpEqualNoCase(s, "max-age", 7)) {
            // age stays -1 until max-age has been read, so a value of 0 or more here means a
            // second max-age, which invalidates the whole header.
            if (age >= 0 || eq == e) return false;
            const char* v = ZHttpSkipBlanks(eq + 1, e);
            const char* vEnd = e;
            if (vEnd - v >= 2 && *v == '"' && vEnd[-1] == '"') v++, vEnd--;
            int32_t digits = 0;
            age = SaturatingDigits(v, vEnd, &digits);
            // The digits must reach the end of the value, so "300s" is refused although it starts
            // with a number.
            if (digits == 0 || v + digits != vEnd) return false;
        } else if (nameLength == 17 && ZHttpEqualNoCase(s, "includesubdomains", 17)) {
            if (eq != e) return false;
            include = true;
        }
    }
    if (age < 0) return false;
    *maxAge = age;
    *includeSubdomains = include;
    return true;
}

void ZHttpParseResponseHeadersCapped(const char* lines, int32_t length, ZHttpResponse* r,
                                     bool* malformed, int32_t locationCap) {
    bool seenLength = false;
    *malformed = false;
    // The order of the tests does not matter: a name has to match in full up to its colon, so a
    // line feeds at most one field.
    ForEachLine(lines, length, [&](const Line& line) {
        int32_t n = 0;
        const char* v;
        if ((v = ValueOf(line, "Content-Type", &n)))
            SetCut(&r->contentType, v, n, ZHttpResponse::kMaxContentType);
        else if ((v = ValueOf(line, "Location", &n)))
            SetLocation(r, v, n, locationCap);
        else if ((v = ValueOf(line, "ETag", &n)))
            SetCut(&r->etag, v, n, ZHttpResponse::kMaxETag);
        else if ((v = ValueOf(line, "Content-Encoding", &n)))
            SetCut(&r->contentEncoding, v, n, ZHttpResponse::kMaxContentEncoding);
        else if ((v = ValueOf(line, "Server", &n)))
            SetCut(&r->server, v, n, ZHttpResponse::kMaxServer);
        else if ((v = ValueOf(line, "Last-Modified", &n)))
            SetCut(&r->lastModified, v, n, ZHttpResponse::kMaxLastModified);
        else if ((v = ValueOf(line, "Content-Range", &n)))
            SetCut(&r->contentRange, v, n, ZHttpResponse::kMaxContentRange);
        else if ((v = ValueOf(line, "Set-Cookie", &n)))
            SetCut(&r->setCookie, v, n, ZHttpResponse::kMaxSetCookie);
        else if ((v = ValueOf(line, "Content-Length", &n)))
            TakeContentLength(r, v, n, &seenLength, malformed);
        else if ((v = ValueOf(line, "Connection", &n)))
            TakeConnection(r, v, n);
        else if ((v = ValueOf(line, "Transfer-Encoding", &n))) {
            // The coding may stand in a list, as in "gzip, chunked".
            if (ZHttpFindNoCase(v, n, "chunked") >= 0) r->chunked = 1;
        } else if ((v = ValueOf(line, "Strict-Transport-Security", &n))) {
            bool include = false;
            ZHttpParseHsts(v, n, &r->hstsMaxAge, &include);
            r->hstsIncludeSubdomains = include ? 1 : 0;
        }
    });
}

void ZHttpParseResponseHeaders(const char* lines, int32_t length, ZHttpResponse* response,
                               bool* malformed) {
    ZHttpParseResponseHeadersCapped(lines, length, response, malformed,
                                    ZHttpResponse::kMaxLocation);
}

static void LenientHsts(ZHttpResponse* r, const char* v, int32_t n) {
    int32_t at = ZHttpFindNoCase(v, n, "max-age=");
    int32_t digits = 0;
    // 8 is the length of "max-age=". Reading stops at the first other byte, so "max-age=300abc"
    // gives 300, where the strict parser would refuse it.
    r->hstsMaxAge = at < 0 ? -1 : SaturatingDigits(v + at + 8, v + n, &digits);
    r->hstsIncludeSubdomains = ZHttpFindNoCase(v, n, "includesubdomains") >= 0 ? 1 : 0;
}

// Meant for a response that may already be filled: Location is judged again under the TLS cap,
// which also rewrites locationTooLong. *mustClose is only raised here, so the caller has to
// initialise it.
void ZHttpRereadTlsHeaders(const char* lines, int32_t length, ZHttpResponse* r, bool* mustClose) {
    ForEachLine(lines, length, [&](const Line& line) {
        int32_t n = 0;
        const char* v;
        if ((v = ValueOf(line, "Location", &n)))
            SetLocation(r, v, n, ZHttpResponse::kMaxLocationTls);
        else if ((v = ValueOf(line, "Set-Cookie", &n)))
            SetCut(&r->setCookie, v, n, ZHttpResponse::kMaxSetCookie);
        else if ((v = ValueOf(line, "Connection", &n))) {
            TakeConnection(r, v, n);
            // Tests the field and not this line alone, so a close noted earlier also counts once
            // another Connection line is met.
            if (r->connectionClose) *mustClose = true;
        } else if ((v = ValueOf(line, "Transfer-Encoding", &n))) {
            if (ZHttpFindNoCase(v, n, "chunked") >= 0) r->chunked = 1;
        } else if ((v = ValueOf(line, "Strict-Transport-Security", &n)))
            LenientHsts(r, v, n);
    });
}
