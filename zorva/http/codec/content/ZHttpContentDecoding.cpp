/*
 * Undoes the codings named in a Content-Encoding list, one whole buffer at a time.
 * ZHttpDecodeContent cuts the text into tokens that point into the caller's string, maps the last
 * one to an id and hands the bytes to ZHttpDecodeCoding, which picks the decompressor; the output
 * becomes the input for the token before it. The first unknown or failing coding ends the walk,
 * and the tokens left over are joined again as the label of the bytes returned.
 */
#include "ZHttpContentDecoding.h"

#include "ZBrotli.h"
#include "ZInflate.h"
#include "ZZstd.h"

#include <cstring>

namespace {

constexpr int32_t kMaxCodings = 16;

struct Token {
    const char* text;
    int32_t length;
};

// Splits at commas, dropping spaces, TABs and empty tokens. Returns the
// number of tokens, or kMaxCodings + 1 when there are more.
int32_t Tokenize(const char* s, Token* tokens) {
    int32_t n = 0;
    for (;;) {
        while (*s == ' ' || *s == '\t' || *s == ',')
            s++;
        if (*s == '\0') return n;
        const char* start = s;
        while (*s != ',' && *s != '\0')
            s++;
        const char* end = s;
        while (end > start && (end[-1] == ' ' || end[-1] == '\t'))
            end--;
        // Checked before the write, so a 17th token is reported but never stored past the array's
        // end.
        if (n == kMaxCodings) return kMaxCodings + 1;
        tokens[n++] = Token{start, int32_t(end - start)};
    }
}

// The coding id of a token, 1 for "identity", 0 when unknown.
int32_t CodingOf(const Token& t) {
    if (ZHttpCodingEquals(t.text, t.length, "identity")) return 1;
    if (ZHttpCodingEquals(t.text, t.length, "gzip") ||
        ZHttpCodingEquals(t.text, t.length, "x-gzip"))
        return kZHttpCodingGzip;
    if (ZHttpCodingEquals(t.text, t.length, "deflate")) return kZHttpCodingDeflate;
    if (ZHttpCodingEquals(t.text, t.length, "br")) return kZHttpCodingBrotli;
    if (ZHttpCodingEquals(t.text, t.length, "zstd")) return kZHttpCodingZstd;
    return 0;
}

ZString Join(const Token* tokens, int32_t count) {
    ZString s;
    for (int32_t i = 0; i < count; i++) {
        if (i > 0) s.AppendCString(", ");
        s.AppendData(tokens[i].text, tokens[i].length);
    }
    return s;
}

} // namespace

bool ZHttpCodingEquals(const char* token, int32_t length, const char* lowerName) {
    if (!token || !lowerName || length < 0 || int32_t(strlen(lowerName)) != length) return false;
    for (int32_t i = 0; i < length; i++) {
        char c = token[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != lowerName[i]) return false;
    }
    return true;
}

ZDecodeStatus ZHttpDecodeCoding(int32_t coding, const ZBytes& input, int64_t maxOutput,
                                ZBytes* out) {
    out->Clear();
    if (maxOutput < 0) return ZDecodeStatus::Malformed;
    // Relies on the ids being consecutive, 2 to 5; a new coding must extend this range as well as
    // the switch.
    bool known = coding >= kZHttpCodingGzip && coding <= kZHttpCodingZstd;
    if (input.Size() == 0) return known ? ZDecodeStatus::Done : ZDecodeStatus::Malformed;
    const uint8_t* data = input.Data();
    int32_t size = input.Size();
    switch (coding) {
    case kZHttpCodingGzip:
        return ZInflateDecode(ZInflateWrapper::Gzip, data, size, maxOutput, out);
    case kZHttpCodingDeflate: {
        // Servers send both the zlib-wrapped form and bare DEFLATE.
        ZDecodeStatus st = ZInflateDecode(ZInflateWrapper::Zlib, data, size, maxOutput, out);
        // Only Malformed leads to the raw attempt: TooLarge or OutOfMemory says nothing against
        // the zlib form, so it is returned as it is.
        if (st != ZDecodeStatus::Malformed) return st;
        return ZInflateDecode(ZInflateWrapper::Raw, data, size, maxOutput, out);
    }
    case kZHttpCodingBrotli:
        return ZBrotliDecode(data, size, maxOutput, out);
    case kZHttpCodingZstd:
        return ZZstdDecode(data, size, maxOutput, out);
    default:
        return ZDecodeStatus::Malformed;
    }
}

// The status is dropped, so an empty result alone does not tell a failure from an empty body.
ZBytes ZHttpDecodeOne(int32_t coding, const ZBytes& input, int64_t maxOutput) {
    ZBytes out;
    ZHttpDecodeCoding(coding, input, maxOutput, &out);
    return out;
}

ZBytes ZHttpDecodeContent(const char* codings, const ZBytes& body, int64_t maxOutput, bool* decoded,
                          ZString* remaining) {
    *decoded = false;
    if (remaining) *remaining = codings ? ZString::FromCString(codings) : ZString();
    if (!codings || !*codings) return body;
    Token tokens[kMaxCodings];
    int32_t count = Tokenize(codings, tokens);
    if (count > kMaxCodings) return body;
    ZBytes data = body;
    int32_t left = count; // codings [0, left) are still applied to data
    // With "gzip, br", br is undone first; if gzip then fails, left stays 1, data holds the br
    // output and remaining becomes "gzip".
    while (left > 0) {
        int32_t coding = CodingOf(tokens[left - 1]);
        if (coding == 0) break;
        if (coding != 1) {
            ZBytes next;
            // Decodes into a separate buffer so that a failed step cannot leave partial output in
            // data.
            if (ZHttpDecodeCoding(coding, data, maxOutput, &next) != ZDecodeStatus::Done) break;
            data = next;
        }
        left--;
    }
    *decoded = count > 0 && left == 0;
    if (remaining) *remaining = Join(tokens, left);
    return data;
}
