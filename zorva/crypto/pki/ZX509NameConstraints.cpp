// Name constraints: permitted and excluded subtrees of DNS names, IP
// addresses, e-mail addresses and directory names, applied to the names of
// the certificates a CA vouches for.
#include "ZDer.h"
#include "ZX509.h"
#include "ZX509Ext.h"
#include "ZX509NameMatch.h"
#include "ZX509Walk.h"

#include <cstring>

namespace ZX509 {
namespace {

constexpr uint8_t kPermitted = 0xA0;
constexpr uint8_t kExcluded = 0xA1;
constexpr int32_t kMaxEntries = 4096;

// GeneralName forms by their context tag number.
constexpr int32_t kFormEmail = 1;
constexpr int32_t kFormDns = 2;
constexpr int32_t kFormDirectory = 4;
constexpr int32_t kFormIp = 7;
constexpr uint32_t kCheckedForms =
    (1u << kFormEmail) | (1u << kFormDns) | (1u << kFormDirectory) | (1u << kFormIp);

int32_t FormOf(uint8_t tag) {
    return tag & 0x1F;
}

struct Subtrees {
    const uint8_t* permitted = nullptr; // GeneralSubtrees content, or null
    int32_t permittedLength = 0;
    const uint8_t* excluded = nullptr;
    int32_t excludedLength = 0;
    uint32_t forms = 0;       // every form a base uses
    uint32_t permitForms = 0; // forms with at least one permitted base
};

// Calls visit(tag, base, length) for the base of every GeneralSubtree;
// false when one is malformed or carries a minimum or maximum.
template <typename Visit>
bool EachBase(const uint8_t* list, int32_t length, Visit visit) {
    const uint8_t* cursor = list;
    const uint8_t* end = list + length;
    for (int32_t i = 0; cursor < end; i++) {
        uint8_t tag, baseTag;
        const uint8_t *subtree, *base;
        int32_t n, baseLength;
        if (i == kMaxEntries || !ZDer::Next(&cursor, end, &tag, &subtree, &n) ||
            tag != ZDer::kSequence)
            return false;
        const uint8_t* inner = subtree;
        if (!ZDer::Next(&inner, subtree + n, &baseTag, &base, &baseLength) ||
            inner != subtree + n || !visit(baseTag, base, baseLength))
            return false;
    }
    return true;
}

bool BaseWellFormed(uint8_t tag, const uint8_t* base, int32_t length) {
    switch (FormOf(tag)) {
    case kFormIp:
        return tag == 0x87 && (length == 8 || length == 32);
    case kFormDns:
        return tag == 0x82;
    case kFormEmail:
        return tag == 0x81;
    case kFormDirectory:
        return tag == 0xA4 && ZX509NameMatch::DirectoryWellFormed(base, length);
    default:
        return true;
    }
}

bool ParseSubtrees(const uint8_t* value, int32_t length, Subtrees* s) {
    const uint8_t* seq;
    int32_t n;
    if (!ZX509Walk::Whole(value, length, ZDer::kSequence, &seq, &n) || n == 0) return false;
    const uint8_t* cursor = seq;
    const uint8_t* end = seq + n;
    uint8_t last = 0;
    while (cursor < end) {
        uint8_t tag;
        const uint8_t* c;
        int32_t cl;
        if (!ZDer::Next(&cursor, end, &tag, &c, &cl) || cl == 0 || tag <= last ||
            (tag != kPermitted && tag != kExcluded))
            return false;
        last = tag;
        bool permitted = tag == kPermitted;
        (permitted ? s->permitted : s->excluded) = c;
        (permitted ? s->permittedLength : s->excludedLength) = cl;
        bool ok = EachBase(c, cl, [&](uint8_t baseTag, const uint8_t* base, int32_t baseLength) {
            s->forms |= 1u << FormOf(baseTag);
            if (permitted) s->permitForms |= 1u << FormOf(baseTag);
            return BaseWellFormed(baseTag, base, baseLength);
        });
        if (!ok) return false;
    }
    return true;
}

bool Within(int32_t form, const uint8_t* name, int32_t n, uint8_t baseTag, const uint8_t* base,
            int32_t bn, bool excluded) {
    using namespace ZX509NameMatch;
    if (FormOf(baseTag) != form) return false;
    switch (form) {
    case kFormIp:
        return IpWithin(name, n, base, bn);
    case kFormEmail:
        return EmailWithin(name, n, base, bn);
    case kFormDirectory:
        return DirectoryWithin(name, n, base, bn);
    default:
        return excluded ? DnsExcluded(name, n, base, bn) : DnsWithin(name, n, base, bn);
    }
}

// A name that the matching rules of its form can read; any name of a form
// without bases passes, but for IP addresses, which must be 4 or 16 bytes.
bool NameReadable(int32_t form, const uint8_t* name, int32_t n, const Subtrees& s) {
    if (form == kFormIp) return n == 4 || n == 16;
    if (!(s.forms & (1u << form))) return true;
    if (form == kFormEmail) return ZX509NameMatch::EmailWellFormed(name, n);
    if (form == kFormDirectory) return ZX509NameMatch::DirectoryWellFormed(name, n);
    return true;
}

// One name of a checked form against the subtrees.
bool NameAllowed(int32_t form, const uint8_t* name, int32_t n, const Subtrees& s) {
    if (!NameReadable(form, name, n, s)) return false;
    if (!(s.forms & (1u << form))) return true;
    bool hit = false;
    if (s.excluded) {
        EachBase(s.excluded, s.excludedLength, [&](uint8_t tag, const uint8_t* base, int32_t bn) {
            hit = hit || Within(form, name, n, tag, base, bn, true);
            return true;
        });
        if (hit) return false;
    }
    if (!(s.permitForms & (1u << form))) return true;
    EachBase(s.permitted, s.permittedLength, [&](uint8_t tag, const uint8_t* base, int32_t bn) {
        hit = hit || Within(form, name, n, tag, base, bn, false);
        return true;
    });
    return hit;
}

// Calls visit(content, length) for the value of every emailAddress
// attribute of a subject Name; false when the Name cannot be read, a value
// is not a text or `visit` answers false.
template <typename Visit>
bool EachSubjectEmail(const uint8_t* name, int32_t length, Visit visit) {
    static const uint8_t kEmailAddress[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01};
    const uint8_t* rdns;
    int32_t n;
    if (!ZX509Walk::Whole(name, length, ZDer::kSequence, &rdns, &n)) return false;
    const uint8_t* cursor = rdns;
    while (cursor < rdns + n) {
        uint8_t tag;
        const uint8_t* set;
        int32_t setLength;
        if (!ZDer::Next(&cursor, rdns + n, &tag, &set, &setLength)) return false;
        const uint8_t* inner = set;
        while (inner < set + setLength) {
            const uint8_t *attribute, *oid, *text;
            int32_t attributeLength, oidLength, textLength;
            if (!ZDer::Next(&inner, set + setLength, &tag, &attribute, &attributeLength))
                return false;
            const uint8_t* a = attribute;
            if (!ZDer::Next(&a, attribute + attributeLength, &tag, &oid, &oidLength)) return false;
            if (tag != ZDer::kOid || oidLength != sizeof kEmailAddress ||
                memcmp(oid, kEmailAddress, sizeof kEmailAddress) != 0)
                continue;
            if (!ZDer::Next(&a, attribute + attributeLength, &tag, &text, &textLength) ||
                (tag != 0x16 && tag != 0x0C) || !visit(text, textLength))
                return false;
        }
    }
    return true;
}

// Calls visit(tag, content, length) for every entry of every
// subjectAltName extension; false when an extension or entry cannot be read
// or `visit` answers false.
template <typename Visit>
bool EachAltName(const uint8_t* cert, int32_t length, Visit visit) {
    const uint8_t *cursor, *end;
    if (!ZX509Ext::List(cert, length, &cursor, &end)) return false;
    while (cursor < end) {
        ZX509Ext::Extension e;
        if (!ZX509Ext::Next(&cursor, end, true, &e)) return false;
        if (!ZX509Ext::IsId(e, ZX509Ext::kSubjectAltName)) continue;
        const uint8_t* names;
        int32_t n;
        if (!ZX509Walk::Whole(e.value, e.valueLength, ZDer::kSequence, &names, &n)) return false;
        const uint8_t* at = names;
        for (int32_t i = 0; at < names + n; i++) {
            uint8_t tag;
            const uint8_t* c;
            int32_t cl;
            if (i == kMaxEntries || !ZDer::Next(&at, names + n, &tag, &c, &cl) ||
                !visit(tag, c, cl))
                return false;
        }
    }
    return true;
}

// The forms of the certificate's subjectAltName entries.
bool AltNameForms(const uint8_t* cert, int32_t length, uint32_t* forms) {
    *forms = 0;
    return EachAltName(cert, length, [&](uint8_t tag, const uint8_t*, int32_t) {
        *forms |= 1u << FormOf(tag);
        return true;
    });
}

// The constraints hold for every certificate below `top` on the path;
// self-issued ones other than the leaf are exempt.
bool HoldBelow(const uint8_t* value, int32_t valueLength, bool critical,
               const uint8_t* const* certs, const int32_t* lengths, int32_t top) {
    for (int32_t j = 0; j < top; j++) {
        if (j > 0 && IsSelfIssued(certs[j], lengths[j])) continue;
        if (!SatisfiesNameConstraints(value, valueLength, critical, certs[j], lengths[j]))
            return false;
    }
    return true;
}

} // namespace

int32_t FindNameConstraints(const uint8_t* cert, int32_t length, const uint8_t** value,
                            int32_t* valueLength, bool* critical) {
    const uint8_t *cursor, *end;
    if (!value || !valueLength || !critical || !ZX509Ext::List(cert, length, &cursor, &end))
        return -1;
    int32_t found = 0;
    while (cursor < end) {
        ZX509Ext::Extension e;
        if (!ZX509Ext::Next(&cursor, end, true, &e)) return -1;
        if (!ZX509Ext::IsId(e, ZX509Ext::kNameConstraints)) continue;
        if (found++) return -1;
        *value = e.value;
        *valueLength = e.valueLength;
        *critical = e.critical;
    }
    return found;
}

bool SatisfiesNameConstraints(const uint8_t* value, int32_t valueLength, bool critical,
                              const uint8_t* cert, int32_t length) {
    Subtrees s;
    uint32_t forms;
    const uint8_t* subject;
    int32_t subjectLength;
    if (!value || !ParseSubtrees(value, valueLength, &s) ||
        !GetSubject(cert, length, &subject, &subjectLength) || !AltNameForms(cert, length, &forms))
        return false;
    // A critical constraint on a form not checked here may not be passed
    // over when the certificate has a name of that form.
    if (critical && (s.forms & forms & ~kCheckedForms)) return false;
    bool altNamesHold = EachAltName(cert, length, [&](uint8_t tag, const uint8_t* c, int32_t n) {
        int32_t form = FormOf(tag);
        return !(kCheckedForms & (1u << form)) || NameAllowed(form, c, n, s);
    });
    // The subject is a directory name unless it is empty, and its e-mail
    // addresses stand in for e-mail entries the subjectAltName lacks.
    if (!altNamesHold ||
        (subjectLength > 2 && !NameAllowed(kFormDirectory, subject, subjectLength, s)))
        return false;
    if ((forms & (1u << kFormEmail)) || !(s.forms & (1u << kFormEmail))) return true;
    return EachSubjectEmail(subject, subjectLength, [&](const uint8_t* c, int32_t n) {
        return NameAllowed(kFormEmail, c, n, s);
    });
}

bool PathNameConstraintsHold(const uint8_t* const* certs, const int32_t* lengths, int32_t count,
                             const uint8_t* anchorValue, int32_t anchorLength,
                             bool anchorCritical) {
    if (!certs || !lengths || count <= 0) return false;
    if (anchorValue && !HoldBelow(anchorValue, anchorLength, anchorCritical, certs, lengths, count))
        return false;
    for (int32_t i = 1; i < count; i++) {
        const uint8_t* value;
        int32_t valueLength;
        bool critical;
        int32_t found = FindNameConstraints(certs[i], lengths[i], &value, &valueLength, &critical);
        if (found < 0) return false;
        if (found && !HoldBelow(value, valueLength, critical, certs, lengths, i)) return false;
    }
    return true;
}

} // namespace ZX509
