// ZJsonValue accessors, release and wiping.
#include "ZAlloc.h"
#include "ZJson.h"
#include "ZJsonBlocks.h"

#include <cstring>

namespace {

bool IsNumber(const ZJsonValue* v) {
    return v && (v->kind == ZJsonValue::kNumber || v->kind == ZJsonValue::kNumberAlt);
}

bool IsKind(const ZJsonValue* v, int32_t kind) {
    return v && v->kind == kind;
}

} // namespace

namespace {

// Gives back what the value owns; the value itself is left as it is, since
// children lie in the array being given back with them. Strings and plain
// members are handled in the loops: only nested containers recurse.
void Release(ZJsonBlockShelf* s, const ZJsonValue& v);

inline void ReleaseChild(ZJsonBlockShelf* s, const ZJsonValue& v) {
    if (v.kind == ZJsonValue::kString)
        ZJsonGiveKept(s, v.payload.string, v.size + 1);
    else if (v.kind >= ZJsonValue::kArray)
        Release(s, v);
}

void Release(ZJsonBlockShelf* s, const ZJsonValue& v) {
    switch (v.kind) {
    case ZJsonValue::kString:
        // Blocks go back with the size they were taken with: the length plus one for the NUL, as
        // in SetString.
        ZJsonGiveKept(s, v.payload.string, v.size + 1);
        break;
    case ZJsonValue::kArray:
        for (uint64_t i = 0; i < v.size; i++)
            ReleaseChild(s, v.payload.items[i]);
        ZJsonGiveKept(s, v.payload.items, v.size * sizeof(ZJsonValue));
        break;
    case ZJsonValue::kObject:
        // Keys and values go first; the entry array that holds them must stay readable until the
        // loop is done.
        for (uint64_t i = 0; i < v.size; i++) {
            const ZJsonEntry& e = v.payload.entries[i];
            ZJsonGiveKept(s, e.key, e.keyLength + 1);
            ReleaseChild(s, e.value);
        }
        ZJsonGiveKept(s, v.payload.entries, v.size * sizeof(ZJsonEntry));
        break;
    default:
        break;
    }
}

} // namespace

// Releases everything below v, then resets v so that it no longer points at blocks already given
// back.
void ZJsonValue::Free(ZJsonValue* v) {
    if (!v) return;
    Release(ZJsonCurrentShelf(), *v);
    *v = ZJsonValue{};
}

double ZJsonValue::GetNumber(const ZJsonValue* v) {
    return IsNumber(v) ? v->payload.number : 0;
}

// The pointer belongs to the tree and is good only until the value is freed or set again. Null and
// other kinds read as an empty string.
const char* ZJsonValue::GetString(const ZJsonValue* v) {
    return IsKind(v, kString) ? v->payload.string : "";
}

uint64_t ZJsonValue::StringLength(const ZJsonValue* v) {
    return IsKind(v, kString) ? v->size : 0;
}

uint64_t ZJsonValue::ArraySize(const ZJsonValue* v) {
    return IsKind(v, kArray) ? v->size : 0;
}

// ArraySize is 0 for null and for other kinds, so this one comparison covers those cases as well
// as the range.
const ZJsonValue* ZJsonValue::At(const ZJsonValue* v, uint64_t index) {
    return index < ArraySize(v) ? &v->payload.items[index] : nullptr;
}

uint64_t ZJsonValue::ObjectSize(const ZJsonValue* v) {
    return IsKind(v, kObject) ? v->size : 0;
}

const char* ZJsonValue::KeyAt(const ZJsonValue* v, uint64_t index) {
    return index < ObjectSize(v) ? v->payload.entries[index].key : nullptr;
}

uint64_t ZJsonValue::KeyLengthAt(const ZJsonValue* v, uint64_t index) {
    return index < ObjectSize(v) ? v->payload.entries[index].keyLength : 0;
}

const ZJsonValue* ZJsonValue::ValueAt(const ZJsonValue* v, uint64_t index) {
    return index < ObjectSize(v) ? &v->payload.entries[index].value : nullptr;
}

// Linear search; with duplicate keys the first one wins. Lengths are compared before bytes, so
// "ab" does not match "abc", and a stored key with a NUL inside cannot match. A null or non-object
// v has size 0 and finds nothing.
const ZJsonValue* ZJsonValue::Find(const ZJsonValue* v, const char* key) {
    if (!key) return nullptr;
    uint64_t n = strlen(key);
    for (uint64_t i = 0; i < ObjectSize(v); i++) {
        const ZJsonEntry& e = v->payload.entries[i];
        if (e.keyLength == n && memcmp(e.key, key, n) == 0) return &e.value;
    }
    return nullptr;
}

// The old content is freed first, so bytes must not point into v itself. If the length is refused
// or no block is to be had, v stays in its reset state rather than keeping the old value.
void ZJsonValue::SetString(ZJsonValue* v, const char* bytes, uint64_t length) {
    if (!v) return;
    Free(v);
    if (length >= 0x7FFFFFFF || (length && !bytes)) return;
    auto* block = static_cast<char*>(ZJsonTakeBlock(length + 1));
    if (!block) return;
    if (length) memcpy(block, bytes, length);
    block[length] = '\0';
    v->kind = kString;
    v->payload.string = block;
    v->size = length;
}

// Zeroes string bytes in place and leaves kinds, sizes and pointers intact, so the tree can still
// be walked and freed. It has to run before Free, which gives blocks back without clearing them
// and drops the pointers.
void ZJsonValue::WipeStrings(ZJsonValue* v) {
    if (!v) return;
    switch (v->kind) {
    case kString:
        explicit_bzero(v->payload.string, v->size);
        break;
    case kArray:
        for (uint64_t i = 0; i < v->size; i++)
            WipeStrings(&v->payload.items[i]);
        break;
    case kObject:
        for (uint64_t i = 0; i < v->size; i++)
            WipeStrings(&v->payload.entries[i].value);
        break;
    default:
        break;
    }
}
