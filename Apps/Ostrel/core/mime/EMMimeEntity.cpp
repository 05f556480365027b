// The headers of one entity, with the defaults the walk relies on.
#include "EMMimeEntity.h"
#include "EMMimeReader.h"
#include "EMMimeScan.h"

namespace {

using EMMimeScan::ContainsNoCase;
using EMMimeScan::IsSpaceOrTab;

// Fills an EMEntity from the raw bytes of one entity. Header values are copied out, the content
// type is normalised or replaced by a default, and the body stays a pointer into the caller's
// buffer, which must outlive its use. The substring tests of EMContainerOf rely on the normalised
// type, since "multipart / digest" would not match them.
bool IsTokenByte(char c) {
    uint8_t b = uint8_t(c);
    if (b <= ' ' || b >= 0x7F) return false;
    for (const char* s = "()<>@,;:\\\"/[]?="; *s; s++)
        if (c == *s) return false;
    return true;
}

// "type/subtype" at the start (blanks allowed around the '/'), written
// without blanks; false when the value does not start that way.
bool NormaliseType(ZString& contentType) {
    const char* p = contentType.CStr();
    int32_t n = contentType.Length(), i = 0;
    while (i < n && IsTokenByte(p[i]))
        i++;
    int32_t typeEnd = i;
    while (i < n && IsSpaceOrTab(p[i]))
        i++;
    if (typeEnd == 0 || i >= n || p[i] != '/') return false;
    int32_t slash = i++;
    while (i < n && IsSpaceOrTab(p[i]))
        i++;
    int32_t subtype = i;
    while (i < n && IsTokenByte(p[i]))
        i++;
    if (i == subtype) return false;
    if (typeEnd == slash && subtype == slash + 1) return true;
    // Everything from the subtype on is copied, parameters included: "text / html; charset=x" has
    // typeEnd 4 and subtype 7, and becomes "text/html; charset=x".
    ZString compact = ZString::FromData(p, typeEnd);
    compact.AppendChar('/');
    compact.AppendRaw(n - subtype, p + subtype);
    contentType.Swap(compact);
    return true;
}

} // namespace

void EMReadEntity(const uint8_t* bytes, int32_t length, EMContainer container, EMEntity* entity) {
    EMHeaderPair pairs[kEMEntityHeaderCapacity];
    int32_t headerLength = 0;
    int32_t count =
        EMMime::ParseHeaders(bytes, length, pairs, kEMEntityHeaderCapacity, &headerLength);
    entity->contentType = EMMime::FindHeader(pairs, count, "Content-Type");
    // A missing or empty type takes a default that depends on the container; a malformed one, such
    // as "text" without a slash, becomes us-ascii plain text in any container.
    if (entity->contentType.IsEmpty())
        entity->contentType = ZString::FromCString(
            container == EMContainer::kDigest ? "message/rfc822" : "text/plain; charset=UTF-8");
    else if (!NormaliseType(entity->contentType))
        entity->contentType = ZString::FromCString("text/plain; charset=us-ascii");
    entity->transferEncoding = EMMime::FindHeader(pairs, count, "Content-Transfer-Encoding");
    entity->disposition = EMMime::FindHeader(pairs, count, "Content-Disposition");
    entity->contentId = EMMime::FindHeader(pairs, count, "Content-ID");
    int32_t idLength = entity->contentId.Length();
    // "<a@b>" keeps the 3 bytes from index 1; "<>" becomes empty, which EMReadLeaf treats as no
    // id.
    if (idLength > 1 && entity->contentId.CStr()[0] == '<' &&
        entity->contentId.CStr()[idLength - 1] == '>')
        entity->contentId.Substr(entity->contentId, 1, idLength - 2);
    // When the headers run to the end of the input, headerLength equals length and the body is
    // empty.
    entity->body = bytes + headerLength;
    entity->bodyLength = length - headerLength;
}

// Other types, non-multipart ones included, fall through to kMixed.
EMContainer EMContainerOf(const ZString& contentType) {
    if (ContainsNoCase(contentType, "multipart/alternative")) return EMContainer::kAlternative;
    if (ContainsNoCase(contentType, "multipart/related")) return EMContainer::kRelated;
    if (ContainsNoCase(contentType, "multipart/digest")) return EMContainer::kDigest;
    return EMContainer::kMixed;
}
