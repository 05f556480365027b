// Strict reference resolution (RFC 3986 section 5.2.2) and recomposition
// (section 5.3).
#include "ZUrl.h"

namespace {

// Resolves a reference against a base by text alone. Resolve splits both into parts, Target picks
// each component from one or the other, and Compose joins the result. Query and authority move
// together with their presence flags, so a component that is present but empty survives the trip.
ZString WithoutDots(const ZString& path) {
    return ZUrl::RemoveDotSegmentsData(path.CStr(), path.Length());
}

// Section 5.2.3: the reference path appended to the base path's directory.
ZString Merge(const ZUrlParts& base, const ZString& refPath) {
    ZString merged;
    if (base.hasAuthority && base.path.IsEmpty()) {
        merged.AppendChar('/');
    } else {
        // A slash of -1 means that the base path has no directory, and slash + 1 then keeps none
        // of it. Otherwise the last slash is kept: base "/a/b" with reference "c" gives "/a/c".
        int32_t slash = -1;
        for (int32_t i = base.path.Length() - 1; i >= 0 && slash < 0; i--)
            if (base.path.CStr()[i] == '/') slash = i;
        merged.AppendRaw(slash + 1, base.path.CStr());
    }
    merged.Append(refPath);
    return merged;
}

void TakeQuery(ZUrlParts& target, const ZUrlParts& from) {
    target.query = from.query;
    target.hasQuery = from.hasQuery;
}

void TakeAuthority(ZUrlParts& target, const ZUrlParts& from) {
    target.authority = from.authority;
    target.hasAuthority = from.hasAuthority;
}

ZUrlParts Target(const ZUrlParts& base, const ZUrlParts& ref) {
    ZUrlParts t;
    if (!ref.scheme.IsEmpty()) {
        t.scheme = ref.scheme;
        TakeAuthority(t, ref);
        t.path = WithoutDots(ref.path);
        TakeQuery(t, ref);
    } else {
        t.scheme = base.scheme;
        if (ref.hasAuthority) {
            TakeAuthority(t, ref);
            t.path = WithoutDots(ref.path);
            TakeQuery(t, ref);
        } else {
            TakeAuthority(t, base);
            if (ref.path.IsEmpty()) {
                t.path = base.path;
                TakeQuery(t, ref.hasQuery ? ref : base);
            } else {
                t.path = WithoutDots(ref.path.CharAt(0) == '/' ? ref.path : Merge(base, ref.path));
                TakeQuery(t, ref);
            }
        }
    }
    t.fragment = ref.fragment;
    t.hasFragment = ref.hasFragment;
    return t;
}

} // namespace

namespace ZUrl {

ZString Resolve(const char* base, const char* reference) {
    if (!reference) return base ? ZString::FromCString(base) : ZString();
    if (!base) return ZString::FromCString(reference);
    ZUrlParts b, r;
    Split(base, &b);
    Split(reference, &r);
    return Compose(Target(b, r));
}

ZString Compose(const ZUrlParts& p) {
    ZString out;
    if (!p.scheme.IsEmpty()) {
        out.Append(p.scheme);
        out.AppendChar(':');
    }
    if (p.hasAuthority) {
        out.AppendRaw(2, "//");
        out.Append(p.authority);
    }
    out.Append(p.path);
    if (p.hasQuery) {
        out.AppendChar('?');
        out.Append(p.query);
    }
    if (p.hasFragment) {
        out.AppendChar('#');
        out.Append(p.fragment);
    }
    // An append that ran out of memory must not leave a shorter URL behind.
    int64_t want = int64_t(p.scheme.Length()) + (p.scheme.IsEmpty() ? 0 : 1) +
                   (p.hasAuthority ? 2 + p.authority.Length() : 0) + p.path.Length() +
                   (p.hasQuery ? 1 + p.query.Length() : 0) +
                   (p.hasFragment ? 1 + p.fragment.Length() : 0);
    return out.Length() == want ? out : ZString();
}

} // namespace ZUrl
