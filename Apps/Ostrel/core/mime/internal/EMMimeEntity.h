// One MIME entity as the walk sees it: its headers of interest and its
// body, and what kind of multipart holds it.
#pragma once

#include <cstdint>

#include "EMMessage.h"
#include "ZString.h"

// What a part's container means for a text part inside it.
enum class EMContainer {
    kNone,        // the message itself
    kMixed,       // mixed and every other multipart: parts follow each other
    kAlternative, // versions of one content: the first of each kind counts
    kRelated,     // a root and its resources
    kDigest,      // like mixed; a part without Content-Type is a message
};

struct EMEntity {
    ZString contentType;
    ZString transferEncoding;
    ZString disposition;
    ZString contentId; // without its angle brackets
    const uint8_t* body = nullptr;
    int32_t bodyLength = 0;
};

// Reads the entity's header block. A missing or empty Content-Type is the
// container's default; one that does not start with "type/subtype" is
// text/plain in US-ASCII.
void EMReadEntity(const uint8_t* bytes, int32_t length, EMContainer container, EMEntity* entity);

// The container kind a multipart Content-Type makes for its parts.
EMContainer EMContainerOf(const ZString& contentType);

// Calls onPart for each part between the delimiter lines of `boundary`
// ("--boundary", an optional "--", then only blanks up to the line end).
// The line end before a delimiter belongs to it; a last part that no
// delimiter closes runs to the end of the body, less one final line end.
void EMSplitMultipart(const uint8_t* body, int32_t length, const ZString& boundary,
                      void (*onPart)(void* context, const uint8_t* part, int32_t length),
                      void* context);

// A leaf: the text or HTML body, the calendar invitation or an attachment
// slot of `record`.
void EMReadLeaf(const EMEntity& entity, EMContainer container, EMMessage* record);
