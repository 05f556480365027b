// Header-digest keys of POP3 mail and the look-alikes that need more.
#include "EMPop3Keys.h"

#include "ZAlloc.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kHeadPrefix[] = "pop3-head-";
// sizeof counts the closing NUL, hence the minus one: 11 - 1 = 10.
constexpr int32_t kPrefixLength = sizeof kHeadPrefix - 1;
constexpr int32_t kHexLength = EMProtocol::kDigestHexLength;

// Empty text is no number, so a key that ends in a bare "-" comes out as kOther.
bool AllDigits(const char* text) {
    if (!*text) return false;
    for (; *text; text++)
        if (*text < '0' || *text > '9') return false;
    return true;
}

} // namespace

namespace EMProtocol {

void Pop3HeadKey(ZString& out, const EMMailDigest& head, const EMMailDigest* whole) {
    out.AssignCString(kHeadPrefix);
    AppendDigestHex(out, head);
    if (!whole) return;
    out.AppendChar('-');
    AppendDigestHex(out, *whole);
}

// After the 10 + 32 = 42 leading characters, nothing more means kHead, "-2" kNumbered, "-" with 32
// hex digits kWhole, and "-x" kOther. head may be filled even when the result is kOther.
EMPop3KeyKind ParsePop3Key(const ZString& key, EMMailDigest* head, EMMailDigest* whole) {
    const char* text = key.CStr();
    if (key.Length() < kPrefixLength + kHexLength ||
        strncmp(text, kHeadPrefix, kPrefixLength) != 0 ||
        !ParseDigestHex(text + kPrefixLength, head))
        return EMPop3KeyKind::kOther;
    const char* rest = text + kPrefixLength + kHexLength;
    if (!*rest) return EMPop3KeyKind::kHead;
    if (*rest != '-') return EMPop3KeyKind::kOther;
    // A whole digest may be all digits; a look-alike's number never has 32.
    if (strlen(rest + 1) == size_t(kHexLength) && ParseDigestHex(rest + 1, whole))
        return EMPop3KeyKind::kWhole;
    return AllDigits(rest + 1) ? EMPop3KeyKind::kNumbered : EMPop3KeyKind::kOther;
}

EMPop3LookAlikes::~EMPop3LookAlikes() {
    ZFree(m_shared);
}

// One block holds the result at its front and a sorted copy of the server's digests behind it.
// With count 3 and heldCount 2 the room is 9 and the copy starts at 5; at most 2 repeats and 2
// held keys go in front, so they cannot reach it.
bool EMPop3LookAlikes::Build(const EMMailDigest* server, int32_t count, const ZString* held,
                             int32_t heldCount) {
    uint64_t room = uint64_t(count) * 2 + uint64_t(heldCount) + 1;
    auto* all = static_cast<EMMailDigest*>(ZMalloc(sizeof(EMMailDigest) * room));
    if (!all) return false;
    EMMailDigest* sorted = all + count + heldCount;
    if (count > 0) memcpy(sorted, server, sizeof(EMMailDigest) * size_t(count));
    std::sort(sorted, sorted + count, DigestBefore);
    int32_t n = 0;
    // Sorting puts equal digests side by side. Three equal ones are stored twice, which does no
    // harm to the binary search.
    for (int32_t i = 1; i < count; i++)
        if (SameDigest(sorted[i - 1], sorted[i])) all[n++] = sorted[i];
    EMMailDigest whole;
    for (int32_t i = 0; i < heldCount; i++) {
        // Parses straight into the next free slot; n moves on only for the kinds that count, else
        // the next key overwrites it.
        EMPop3KeyKind kind = ParsePop3Key(held[i], &all[n], &whole);
        n += kind == EMPop3KeyKind::kNumbered || kind == EMPop3KeyKind::kWhole;
    }
    std::sort(all, all + n, DigestBefore);
    m_shared = all;
    m_count = n;
    return true;
}

// Needs the order Build sorted by. Before Build the range is empty and the answer is false.
bool EMPop3LookAlikes::Shared(const EMMailDigest& head) const {
    return std::binary_search(m_shared, m_shared + m_count, head, DigestBefore);
}

} // namespace EMProtocol
