/*
 * Tests whether a DNS name, IP address, e-mail address or directory name falls within a
 * name-constraint base of the same form. The DNS, IP and e-mail tests work directly on bytes,
 * ignoring ASCII case in host names. Directory names are taken apart into RDNs and attributes,
 * whose text values are compared through FoldedText so that case, spacing and string type do not
 * matter. The EmailWellFormed and DirectoryWellFormed checks belong before the matching Within
 * calls, which report a mismatch but not a bad encoding.
 */
#include "ZX509NameMatch.h"

#include "ZAscii.h"
#include "ZDer.h"
#include "ZUtf.h"
#include "ZX509Walk.h"

#include <cstring>

namespace ZX509NameMatch {
namespace {

constexpr uint8_t kSet = 0x31;
// Bounds the arrays that RdnsEqual and DirectoryWellFormed keep on the stack; an RDN with more
// attributes is treated as unreadable.
constexpr int32_t kMaxAttributes = 16;

const char* Text(const uint8_t* p) {
    return reinterpret_cast<const char*>(p);
}

// `name` ends with `suffix`, ASCII case ignored.
bool EndsWith(const uint8_t* name, int32_t n, const uint8_t* suffix, int32_t sn) {
    return n >= sn && ZAscii::EqualNoCase(Text(name + n - sn), Text(suffix), sn);
}

// Index of the last '@', or -1.
int32_t LastAt(const uint8_t* text, int32_t n) {
    for (int32_t i = n - 1; i >= 0; i--)
        if (text[i] == '@') return i;
    return -1;
}

// --- Attribute values ---

// Bytes per character of a string type compared by its characters; 0 for
// other types (compared byte for byte).
int32_t CharWidth(uint8_t tag) {
    switch (tag) {
    case 0x0C: // UTF8String: 1 stands for UTF-8 here
    case 0x12: // NumericString
    case 0x13: // PrintableString
    case 0x14: // TeletexString, read as Latin-1
    case 0x16: // IA5String
    case 0x1A: // VisibleString
        return 1;
    case 0x1E: // BMPString
        return 2;
    case 0x1C: // UniversalString
        return 4;
    default:
        return 0;
    }
}

bool IsSpace(uint32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The characters of a string value with white space and ASCII case folded.
class FoldedText {
public:
    FoldedText(uint8_t tag, const uint8_t* text, int32_t n)
        : m_tag(tag), m_at(text), m_end(text + n) {}

    // The next folded character; -1 at the end or on a bad encoding.
    int32_t Next() {
        if (m_pending >= 0) {
            int32_t c = m_pending;
            m_pending = -1;
            return c;
        }
        int32_t c = Raw();
        if (c >= 0 && IsSpace(uint32_t(c))) {
            while (c >= 0 && IsSpace(uint32_t(c)))
                c = Raw();
            if (c >= 0 && m_started) {
                m_pending = Lower(c);
                return ' ';
            }
        }
        m_started = true;
        return c < 0 ? -1 : Lower(c);
    }

    // Every character decodes.
    bool Decodes() {
        while (m_at < m_end)
            if (Raw() < 0) return false;
        return true;
    }

private:
    static int32_t Lower(int32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

    int32_t Raw() {
        int32_t left = int32_t(m_end - m_at);
        if (left <= 0) return -1;
        uint32_t c = 0;
        int32_t used;
        if (m_tag == 0x0C) {
            used = ZUtf::DecodeStrict(Text(m_at), left, &c);
            if (used <= 0) return -1;
        } else {
            used = CharWidth(m_tag);
            if (left < used) return -1;
            for (int32_t i = 0; i < used; i++)
                c = (c << 8) | m_at[i];
            // Besides rejecting values beyond Unicode, this keeps the result non-negative as an
            // int32_t, so -1 stays unmistakable.
            if (c > 0x10FFFF) return -1;
        }
        m_at += used;
        return int32_t(c);
    }

    uint8_t m_tag;
    const uint8_t* m_at;
    const uint8_t* m_end;
    int32_t m_pending = -1;
    // Set by the first call to Next that gets past leading white space; until then no space is
    // returned.
    bool m_started = false;
};

struct Value {
    uint8_t tag;
    const uint8_t* content;
    int32_t length;
};

// Two text types may differ and still be equal: PrintableString "Acme" equals UTF8String "ACME ".
// If either type is not text, tag and bytes must both be identical.
bool ValuesEqual(const Value& a, const Value& b) {
    if (CharWidth(a.tag) == 0 || CharWidth(b.tag) == 0)
        return a.tag == b.tag && a.length == b.length &&
               memcmp(a.content, b.content, size_t(a.length)) == 0;
    FoldedText x(a.tag, a.content, a.length), y(b.tag, b.content, b.length);
    for (;;) {
        int32_t c = x.Next();
        if (c != y.Next()) return false;
        // Both sides gave -1 together. Next also gives -1 on a bad encoding, which would pass for
        // the end of the text here, so values should have been through DirectoryWellFormed first.
        if (c < 0) return true;
    }
}

// --- Names ---

struct Attribute {
    const uint8_t* oid;
    int32_t oidLength;
    Value value;
};

// The AttributeTypeAndValue at *cursor.
bool NextAttribute(const uint8_t** cursor, const uint8_t* end, Attribute* out) {
    uint8_t tag;
    const uint8_t* c;
    int32_t n;
    if (!ZDer::Next(cursor, end, &tag, &c, &n) || tag != ZDer::kSequence) return false;
    const uint8_t* at = c;
    if (!ZDer::Next(&at, c + n, &tag, &out->oid, &out->oidLength) || tag != ZDer::kOid ||
        out->oidLength == 0)
        return false;
    return ZDer::Next(&at, c + n, &out->value.tag, &out->value.content, &out->value.length) &&
           at == c + n;
}

// The attributes of one RDN (a SET's content), at most kMaxAttributes.
int32_t ReadRdn(const uint8_t* set, int32_t n, Attribute* out) {
    const uint8_t* cursor = set;
    int32_t count = 0;
    while (cursor < set + n) {
        if (count == kMaxAttributes || !NextAttribute(&cursor, set + n, &out[count])) return -1;
        count++;
    }
    return count;
}

bool SameAttribute(const Attribute& a, const Attribute& b) {
    return a.oidLength == b.oidLength && memcmp(a.oid, b.oid, size_t(a.oidLength)) == 0 &&
           ValuesEqual(a.value, b.value);
}

// Every attribute of one RDN pairs with its own attribute of the other.
bool RdnsEqual(const uint8_t* a, int32_t an, const uint8_t* b, int32_t bn) {
    Attribute x[kMaxAttributes], y[kMaxAttributes];
    int32_t count = ReadRdn(a, an, x);
    if (count < 0 || ReadRdn(b, bn, y) != count) return false;
    bool taken[kMaxAttributes] = {};
    for (int32_t i = 0; i < count; i++) {
        int32_t j = 0;
        // Order within the two sets is ignored. `taken` stops a repeated attribute from pairing
        // twice with the same partner, and taking the first free match is enough because equal
        // attributes are interchangeable.
        while (j < count && (taken[j] || !SameAttribute(x[i], y[j])))
            j++;
        if (j == count) return false;
        taken[j] = true;
    }
    return true;
}

} // namespace

bool DnsWithin(const uint8_t* name, int32_t n, const uint8_t* base, int32_t bn) {
    if (bn == 0) return true;
    if (!EndsWith(name, n, base, bn)) return false;
    return base[0] == '.' ? n > bn : n == bn || name[n - bn - 1] == '.';
}

bool DnsExcluded(const uint8_t* name, int32_t n, const uint8_t* base, int32_t bn) {
    if (DnsWithin(name, n, base, bn)) return true;
    if (n < 3 || name[0] != '*' || name[1] != '.' || bn == 0 || base[0] == '.') return false;
    int32_t rest = n - 1; // ".rest"
    if (bn <= rest || !EndsWith(base, bn, name + 1, rest)) return false;
    return memchr(base, '.', size_t(bn - rest)) == nullptr;
}

bool IpWithin(const uint8_t* address, int32_t n, const uint8_t* base, int32_t bn) {
    if (bn != 2 * n) return false;
    for (int32_t i = 0; i < n; i++)
        if ((address[i] & base[n + i]) != (base[i] & base[n + i])) return false;
    return true;
}

bool EmailWellFormed(const uint8_t* name, int32_t n) {
    int32_t at = LastAt(name, n);
    return at >= 0 && at + 1 < n;
}

bool EmailWithin(const uint8_t* name, int32_t n, const uint8_t* base, int32_t bn) {
    int32_t at = LastAt(name, n);
    const uint8_t* host = name + at + 1;
    int32_t hostLength = n - at - 1;
    int32_t baseAt = LastAt(base, bn);
    if (baseAt < 0 && bn > 0 && base[0] == '.')
        return hostLength > bn && EndsWith(host, hostLength, base, bn);
    // The part before '@' is compared with case intact, and equal positions of '@' guarantee equal
    // lengths. Only the host comparison below ignores case.
    if (baseAt > 0 && (baseAt != at || memcmp(base, name, size_t(at)) != 0)) return false;
    const uint8_t* baseHost = base + baseAt + 1;
    int32_t baseHostLength = bn - baseAt - 1;
    return hostLength == baseHostLength &&
           ZAscii::EqualNoCase(Text(host), Text(baseHost), hostLength);
}

// A Name without RDNs passes, but an RDN without attributes does not. Text values must decode to
// their end, which is what ValuesEqual relies on.
bool DirectoryWellFormed(const uint8_t* name, int32_t n) {
    const uint8_t* rdns;
    int32_t length;
    if (!ZX509Walk::Whole(name, n, ZDer::kSequence, &rdns, &length)) return false;
    const uint8_t* cursor = rdns;
    while (cursor < rdns + length) {
        uint8_t tag;
        const uint8_t* set;
        int32_t setLength;
        Attribute attributes[kMaxAttributes];
        if (!ZDer::Next(&cursor, rdns + length, &tag, &set, &setLength) || tag != kSet)
            return false;
        int32_t count = ReadRdn(set, setLength, attributes);
        if (count <= 0) return false;
        for (int32_t i = 0; i < count; i++) {
            const Value& v = attributes[i].value;
            if (CharWidth(v.tag) > 0 && !FoldedText(v.tag, v.content, v.length).Decodes())
                return false;
        }
    }
    return true;
}

// The base's RDNs must equal the first RDNs of the name, in order; the name may go on beyond them.
// An empty base therefore contains every readable name.
bool DirectoryWithin(const uint8_t* name, int32_t n, const uint8_t* base, int32_t bn) {
    const uint8_t *rdns, *baseRdns;
    int32_t length, baseLength;
    if (!ZX509Walk::Whole(name, n, ZDer::kSequence, &rdns, &length) ||
        !ZX509Walk::Whole(base, bn, ZDer::kSequence, &baseRdns, &baseLength))
        return false;
    const uint8_t* cursor = rdns;
    const uint8_t* baseCursor = baseRdns;
    while (baseCursor < baseRdns + baseLength) {
        uint8_t tag;
        const uint8_t *set, *baseSet;
        int32_t setLength, baseSetLength;
        // The name ran out before the base did, so it lies above the base and not within it.
        if (cursor == rdns + length ||
            !ZDer::Next(&baseCursor, baseRdns + baseLength, &tag, &baseSet, &baseSetLength) ||
            !ZDer::Next(&cursor, rdns + length, &tag, &set, &setLength) ||
            !RdnsEqual(set, setLength, baseSet, baseSetLength))
            return false;
    }
    return true;
}

} // namespace ZX509NameMatch
