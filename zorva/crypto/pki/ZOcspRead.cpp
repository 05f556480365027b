/*
 * Supplies the bounded element reader and the two matching helpers that response checking builds
 * on. Next takes one element and moves a cursor, Expect adds a tag test, and ExtensionsAcceptable
 * walks a list with both. HashForCertId and MatchResponderId turn names and keys into the forms a
 * response uses to refer to them. Nothing is kept between calls, and Elements stay valid only as
 * long as the input bytes.
 */
#include "ZOcspRead.h"
#include "ZDer.h"
#include "ZOcsp.h"
#include "ZSha1.h"
#include "ZSha256.h"
#include "ZSha512.h"
#include "ZShaBytes.h"
#include "ZX509.h"

#include <cstring>

namespace ZOcspRead {

// Splits off one element; on failure neither *cursor nor `out` is changed. For 30 82 01 0A the
// count is 2, so the header is 4 bytes and the length 0x010A = 266.
bool Next(const uint8_t** cursor, const uint8_t* end, Element* out) {
    const uint8_t* p = *cursor;
    if (!p || end - p < 2 || (p[0] & 0x1F) == 0x1F) return false;
    int64_t left = end - p;
    int32_t header = 2;
    int64_t length = p[1];
    if (p[1] >= 0x80) {
        int32_t count = p[1] - 0x80;
        // A count of 0 is the indefinite form, which has no length to check. At most three length
        // bytes keep the value below 2^24, so the later cast to int32_t cannot overflow.
        if (count < 1 || count > 3 || left < 2 + count) return false;
        length = 0;
        for (int32_t i = 0; i < count; i++)
            length = (length << 8) | p[2 + i];
        header += count;
    }
    // The length is compared with the bytes left before any pointer is formed from it, so `end` of
    // an element never passes the caller's `end`.
    if (length > left - header) return false;
    out->tag = p[0];
    out->start = p;
    out->content = p + header;
    out->length = static_cast<int32_t>(length);
    out->end = out->content + length;
    *cursor = out->end;
    return true;
}

// After a tag mismatch the cursor already stands behind the element and `out` is filled. To probe
// for an optional element, test the tag byte first or pass a copy of the cursor.
bool Expect(const uint8_t** cursor, const uint8_t* end, uint8_t tag, Element* out) {
    return Next(cursor, end, out) && out->tag == tag;
}

// No extension is interpreted here, so one marked critical has to be refused. An empty sequence is
// acceptable.
bool ExtensionsAcceptable(const Element& sequence) {
    const uint8_t* cursor = sequence.content;
    while (cursor < sequence.end) {
        Element ext, e;
        if (!Expect(&cursor, sequence.end, ZDer::kSequence, &ext)) return false;
        const uint8_t* inner = ext.content;
        if (!Expect(&inner, ext.end, ZDer::kOid, &e) || e.length < 1) return false;
        if (!Next(&inner, ext.end, &e)) return false;
        if (e.tag == ZDer::kBoolean) {
            // The flag may be present only as false (0x00); every other value counts as critical
            // or malformed.
            if (e.length != 1 || e.content[0] != 0x00) return false;
            if (!Next(&inner, ext.end, &e)) return false;
        }
        if (e.tag != ZDer::kOctetString || inner != ext.end) return false;
    }
    return true;
}

} // namespace ZOcspRead

namespace ZOcsp {

int32_t HashForCertId(const uint8_t* oid, int32_t oidLength, const uint8_t* data, int32_t length,
                      uint8_t* out) {
    static const uint8_t kSha1[] = {0x2B, 0x0E, 0x03, 0x02, 0x1A};
    static const uint8_t kSha2[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02};
    if (!oid || !data || !out || length < 0) return 0;
    if (oidLength == 5 && memcmp(oid, kSha1, 5) == 0) {
        ZSha1::Hash(data, length, out);
        return 20;
    }
    if (oidLength != 9 || memcmp(oid, kSha2, 8) != 0) return 0;
    // These two hashes deliver 64-bit words, which are stored as bytes: six words make 48 bytes,
    // eight make 64.
    uint64_t words[8];
    switch (oid[8]) {
    case 1:
        ZSha256::Hash(data, length, out);
        return 32;
    case 2:
        ZSha384::Hash(data, length, words);
        for (int32_t i = 0; i < 6; i++)
            ZStoreBe64(out + 8 * i, words[i]);
        return 48;
    case 3:
        ZSha512::Hash(data, length, words);
        for (int32_t i = 0; i < 8; i++)
            ZStoreBe64(out + 8 * i, words[i]);
        return 64;
    default:
        return 0;
    }
}

bool MatchResponderId(uint8_t tag, const uint8_t* content, int32_t contentLength,
                      const uint8_t* cert, int32_t certLength) {
    if (!content || contentLength < 0) return false;
    if (tag == 0xA1) {
        const uint8_t* name;
        int32_t nameLength;
        return ZX509::GetSubject(cert, certLength, &name, &nameLength) &&
               nameLength == contentLength && memcmp(name, content, nameLength) == 0;
    }
    if (tag != 0xA2) return false;
    const uint8_t* cursor = content;
    ZOcspRead::Element hash;
    if (!ZOcspRead::Expect(&cursor, content + contentLength, ZDer::kOctetString, &hash)) {
        return false;
    }
    // The hash must fill the whole content, and its length of 20 is what makes the final memcmp
    // stay in bounds.
    if (cursor != content + contentLength || hash.length != 20) return false;
    const uint8_t* bits;
    int32_t bitsLength;
    if (!ZX509::GetPublicKeyBits(cert, certLength, &bits, &bitsLength)) return false;
    uint8_t digest[20];
    ZSha1::Hash(bits, bitsLength, digest);
    return memcmp(digest, hash.content, 20) == 0;
}

} // namespace ZOcsp
