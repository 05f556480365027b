// Header block decoding, field by field.
#include "ZHpackDecode.h"

#include "ZHpackHuffman.h"
#include "ZHpackTables.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// The static table as shared strings, built once and kept for the process.
struct StaticStrings {
    // Entry i of both arrays belongs to wire index i + 1, as HPACK counts from 1.
    ZString names[kZHpackStaticCount];
    ZString values[kZHpackStaticCount];
};

// Published with release and read with acquire, so a thread that sees the pointer also sees the
// filled strings. The once flag keeps two first users from building at the same time.
std::atomic<StaticStrings*> gStatic{nullptr};
std::once_flag gStaticOnce;

void BuildStatic() {
    static StaticStrings strings; // lives until the process ends
    for (uint32_t i = 0; i < kZHpackStaticCount; i++) {
        const ZHpackStaticEntry& e = kZHpackStaticTable[i];
        strings.names[i] = ZString::FromData(e.name, int32_t(e.nameLength));
        strings.values[i] = ZString::FromData(e.value, int32_t(e.valueLength));
    }
    gStatic.store(&strings, std::memory_order_release);
}

bool HasBadOctet(const ZString& s) {
    return memchr(s.CStr(), 0, size_t(s.Length())) || memchr(s.CStr(), '\r', size_t(s.Length())) ||
           memchr(s.CStr(), '\n', size_t(s.Length()));
}

// A cursor over the block. `at` moves only when a read succeeds and never passes length.
struct Reader {
    const uint8_t* data;
    uint32_t length;
    uint32_t at = 0;

    bool Integer(uint32_t prefixBits, uint32_t* value) {
        uint32_t used = 0;
        if (!ZHpackDecodeInteger(data + at, length - at, prefixBits, value, &used)) return false;
        at += used;
        return true;
    }
    bool String(ZString* out) {
        uint32_t used = 0;
        if (!ZHpackDecodeString(data + at, length - at, out, &used)) return false;
        at += used;
        return true;
    }
};

// Name and value of a wire index (1 and up), as the table holds them.
bool Lookup(const ZHpackTable* t, uint32_t index, const ZString** name, const ZString** value) {
    if (index == 0) return false;
    if (index <= kZHpackStaticCount) {
        StaticStrings* strings = gStatic.load(std::memory_order_acquire);
        if (!strings) {
            std::call_once(gStaticOnce, BuildStatic);
            // call_once returns only after the build has finished, in this thread or another, so
            // this load finds the pointer.
            strings = gStatic.load(std::memory_order_acquire);
        }
        *name = &strings->names[index - 1];
        *value = &strings->values[index - 1];
        return true;
    }
    // Dynamic entries follow the static ones: with HPACK's 61 static entries, wire index 62 is
    // dynamic entry 0.
    const ZHpackEntry* e = ZHpackTable::Get(t, index - kZHpackStaticCount - 1);
    if (!e) return false;
    *name = &e->name;
    *value = &e->value;
    return true;
}

// Output and rule state for one block. regularSeen carries over from field to field, which is how
// a pseudo-header after a regular field is caught.
struct BlockState {
    ZHttp2Header* fields;
    uint32_t capacity;
    uint32_t count = 0;
    bool regularSeen = false;

    // Strings from the decoder hold no NUL, CR or LF, so only the name rules
    // are left to check.
    ZHttp2Header* Store(const ZString& name, const ZString& value, bool neverIndexed) {
        if (count == capacity) return nullptr;
        if (!ZHttp2ValidateFieldName(name.CStr(), name.Length(), value.CStr(), value.Length(),
                                     &regularSeen))
            return nullptr;
        ZHttp2Header& f = fields[count++];
        f.name = name;
        f.value = value;
        f.flag = neverIndexed;
        return &f;
    }
};

// Reads a name, either by index or as a string when the index is 0, and then the value. The field
// is stored before it is inserted in the table, so a field that breaks the rules never enters it.
bool DecodeLiteral(ZHpackTable* t, Reader& r, BlockState& s, uint32_t prefixBits, bool indexing,
                   bool neverIndexed) {
    uint32_t index = 0;
    const ZString* tableName = nullptr;
    const ZString* unused = nullptr;
    ZString literalName, value;
    if (!r.Integer(prefixBits, &index)) return false;
    if (index ? !Lookup(t, index, &tableName, &unused) : !r.String(&literalName)) return false;
    if (!r.String(&value)) return false;
    ZHttp2Header* f = s.Store(index ? *tableName : literalName, value, neverIndexed);
    if (!f) return false;
    if (!indexing) return true;
    uint64_t size = uint64_t(f->name.Length()) + uint64_t(f->value.Length()) + kZHpackEntryOverhead;
    // An entry the peer added and we could not would shift every index after it.
    return ZHpackTable::Insert(t, f->name, f->value) || size > t->maxSize;
}

// The highest set bit of the first octet selects the form, so the tests must run from 0x80
// downwards. For example, 0x82 is an indexed field with index 2, and 0x40 a literal with indexing
// whose name follows as a string.
bool DecodeField(ZHpackTable* t, Reader& r, BlockState& s) {
    uint8_t first = r.data[r.at];
    if (first & 0x80) {
        uint32_t index = 0;
        const ZString *name = nullptr, *value = nullptr;
        return r.Integer(7, &index) && Lookup(t, index, &name, &value) &&
               s.Store(*name, *value, false);
    }
    if (first & 0x40) return DecodeLiteral(t, r, s, 6, true, false);
    if (first & 0x20) {
        uint32_t size = 0;
        // A size update may only precede the block's first field. Several in a row pass, since
        // none of them raises count.
        if (s.count > 0 || !r.Integer(5, &size) || size > t->limit) return false;
        ZHpackTable::SetMaxSize(t, size);
        return true;
    }
    return DecodeLiteral(t, r, s, 4, false, (first & 0x10) != 0);
}

} // namespace

// A prefix below its maximum is the value itself; otherwise 7-bit groups follow, lowest first.
// With a 5-bit prefix, 1F E1 03 gives 31 + 97 + (3 << 7) = 512, consuming 3 octets.
bool ZHpackDecodeInteger(const uint8_t* data, uint32_t length, uint32_t prefixBits, uint32_t* value,
                         uint32_t* consumed) {
    if (length == 0 || prefixBits < 1 || prefixBits > 8) return false;
    uint32_t max = (1u << prefixBits) - 1;
    uint64_t v = data[0] & max;
    uint32_t at = 1;
    if (v == max) {
        for (uint32_t shift = 0;; shift += 7) {
            if (at == length || shift > 63) return false;
            uint64_t part = data[at] & 0x7F;
            // Groups at shift 35 and above may only be zero padding. The largest accepted shift
            // for a nonzero group is 28, so the 64-bit sum cannot overflow before the range check.
            if (part && shift >= 32) return false;
            v += part << shift;
            if (v > 0xFFFFFFFFu) return false;
            if (!(data[at++] & 0x80)) break;
        }
    }
    *value = uint32_t(v);
    *consumed = at;
    return true;
}

bool ZHpackDecodeString(const uint8_t* data, uint32_t length, ZString* out, uint32_t* consumed) {
    uint32_t n = 0, used = 0;
    if (!ZHpackDecodeInteger(data, length, 7, &n, &used)) return false;
    // Subtracting keeps the length test from wrapping, and the 1 MiB cap keeps the room computed
    // below within int32_t.
    if (n > length - used || n > kZHpackMaxStringLength) return false;
    const uint8_t* text = data + used;
    ZString s;
    if (data[0] & 0x80) {
        // The shortest Huffman code has 5 bits, so n octets give at most 8n/5 characters: 10
        // octets yield up to 16, and the room is 52.
        uint32_t room = 2 * n + 32, decoded = 0;
        char* buffer = s.ResizeBuffer(int32_t(room));
        if (!buffer ||
            !ZHpackHuffmanDecode(text, n, reinterpret_cast<uint8_t*>(buffer), room, &decoded))
            return false;
        s.CommitLength(int32_t(decoded));
    } else if (n > 0) {
        s = ZString::FromData(reinterpret_cast<const char*>(text), int32_t(n));
        if (s.IsNull()) return false;
    }
    // Tested after Huffman decoding, so coded and raw strings meet the same rule.
    if (HasBadOctet(s)) return false;
    *out = static_cast<ZString&&>(s);
    *consumed = used + n;
    return true;
}

// Each pass consumes at least one octet, so the loop ends. count is written only on success; after
// a failure, fields may already hold earlier entries.
bool ZHpackDecodeBlock(ZHpackTable* t, const uint8_t* block, uint32_t length, ZHttp2Header* fields,
                       uint32_t capacity, uint32_t* count) {
    if (length > 0 && !block) return false;
    Reader r{block, length};
    BlockState s{fields, capacity};
    while (r.at < length)
        if (!DecodeField(t, r, s)) return false;
    *count = s.count;
    return true;
}
