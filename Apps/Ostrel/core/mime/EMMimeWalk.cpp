// The MIME walk: multiparts are split at their delimiters and each part read
// again down to depth 8; leaves go to EMReadLeaf.
#include "EMMimeEntity.h"
#include "EMMimeReader.h"
#include "EMMimeScan.h"

namespace {

// Declared ahead because VisitPart and WalkEntity call each other.
void WalkEntity(const uint8_t* bytes, int32_t length, EMMessage* record, int32_t depth,
                EMContainer container);

// What EMSplitMultipart hands back to VisitPart for each part. It lives on the stack of the
// WalkEntity call that splits the body.
struct PartVisit {
    EMMessage* record;
    int32_t depth;
    EMContainer container;
};

void VisitPart(void* context, const uint8_t* part, int32_t length) {
    auto* visit = static_cast<PartVisit*>(context);
    WalkEntity(part, length, visit->record, visit->depth, visit->container);
}

void WalkEntity(const uint8_t* bytes, int32_t length, EMMessage* record, int32_t depth,
                EMContainer container) {
    // This check ends the recursion: depth 8 is still read, anything deeper is dropped without a
    // trace in the record.
    if (!bytes || length <= 0 || !record || depth > kEMMaxMimeDepth) return;
    EMEntity entity;
    EMReadEntity(bytes, length, container, &entity);
    // A multipart with an empty body or without a boundary cannot be split and falls through to
    // EMReadLeaf like any single part.
    if (EMMimeScan::ContainsNoCase(entity.contentType, "multipart/") && entity.bodyLength > 0) {
        ZString boundary = EMMime::GetHeaderParam(entity.contentType.CStr(), "boundary");
        if (!boundary.IsEmpty()) {
            // The parts are read one level deeper and learn the kind of multipart that holds them,
            // not the container this entity came in.
            PartVisit visit{record, depth + 1, EMContainerOf(entity.contentType)};
            EMSplitMultipart(entity.body, entity.bodyLength, boundary, VisitPart, &visit);
            return;
        }
    }
    EMReadLeaf(entity, container, record);
}

} // namespace

namespace EMMime {

void ParseMimePart(const uint8_t* bytes, int32_t length, EMMessage* record, int32_t depth) {
    WalkEntity(bytes, length, record, depth, EMContainer::kNone);
}

} // namespace EMMime
