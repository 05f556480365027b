// One tag of the sanitiser: its name class, its attributes as read, and the
// rules that decide which attributes are written and how.
#pragma once

#include <cstdint>

#include "ZString.h"

namespace EMHtmlTag {

enum class Kind { kUnknown, kRemoved, kContainer, kEmpty };

inline constexpr int32_t kMaxKeptAttributes = 24;
// Longest tag or attribute name that can match a list; longer ones are read
// but match nothing.
inline constexpr int32_t kNameCapacity = 24;

struct Name {
    char text[kNameCapacity + 1]; // lower-cased, NUL-terminated
    bool tooLong;

    bool Is(const char* literal) const;
};

// name: the raw bytes of a tag name (letters, digits, '-').
Name MakeName(const char* raw, int32_t length);
Kind Classify(const Name& tagName);

struct Attribute {
    Name name;
    const char* value;
    int32_t valueLength;
};

struct Context {
    bool blockRemote;
    int32_t blocked; // remote image references blocked so far
};

// Reads the attributes in [begin, end) (the tag's text after its name).
// Keeps at most kMaxKeptAttributes valid ones in kept and returns their
// count. On opening tags with blocking on, counts the remote references that
// are never written (background, poster, srcset, src of other tags, and img
// src beyond the kept ones).
int32_t ReadAttributes(const char* begin, const char* end, const Name& tagName, bool opening,
                       Context& context, Attribute* kept);

// Writes the allowed attributes of an opening tag, each as ` name="value"`.
void WriteAttributes(const Attribute* kept, int32_t count, const Name& tagName, Context& context,
                     ZString& out);

} // namespace EMHtmlTag
