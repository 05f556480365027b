// Header blocks (each prefixed by one length octet) decoded in sequence by
// ours and by libnghttp2's inflater, the oracle: whatever we accept it must
// accept with the same fields; whatever it accepts we refuse only for a field
// rule, a NUL, CR or LF, or more than 64 fields. The first refusal ends the
// run, since the tables may part after it.
//
// An integer may be padded with zero continuation octets as long as its
// value fits in 32 bits, which we accept and the oracle refuses past 32 bits
// of shift; it is therefore given each block with its integers rewritten in
// their shortest form, which means the same.
#include "ZFuzzHpackPeer.h"
#include "ZHpackDecode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nghttp2/nghttp2.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using Fields = ZFuzzFields;

// An integer with an n-bit prefix; false when cut short, above 2^32-1 or
// padded past 63 bits of shift.
bool ReadInteger(const uint8_t** p, const uint8_t* end, int prefix, uint32_t* value) {
    if (*p >= end) return false;
    uint32_t max = (1u << prefix) - 1;
    uint64_t v = **p & max;
    (*p)++;
    for (int shift = 0; v >= max; shift += 7) {
        if (*p >= end || shift > 63) return false;
        uint8_t b = *(*p)++;
        if ((b & 0x7f) && shift >= 32) return false;
        if (b & 0x7f) v += uint64_t(b & 0x7f) << shift;
        if (v > 0xffffffffu) return false;
        if (!(b & 0x80)) break;
    }
    *value = uint32_t(v);
    return true;
}

void WriteInteger(std::string* out, uint8_t high, int prefix, uint32_t v) {
    uint32_t max = (1u << prefix) - 1;
    if (v < max) return out->push_back(char(high | v));
    out->push_back(char(high | max));
    for (v -= max; v >= 128; v >>= 7)
        out->push_back(char(0x80 | (v & 0x7f)));
    out->push_back(char(v));
}

bool CopyString(const uint8_t** p, const uint8_t* end, std::string* out) {
    if (*p >= end) return false;
    uint8_t huffman = **p & 0x80;
    uint32_t length = 0;
    if (!ReadInteger(p, end, 7, &length) || length > uint32_t(end - *p)) return false;
    WriteInteger(out, huffman, 7, length);
    out->append(reinterpret_cast<const char*>(*p), length);
    *p += length;
    return true;
}

// The block with every integer in its shortest form; false when it does not
// walk as HPACK.
bool Canonical(const uint8_t* p, const uint8_t* end, std::string* out) {
    while (p < end) {
        uint8_t b = *p;
        int prefix = (b & 0x80) ? 7 : (b & 0x40) ? 6 : (b & 0x20) ? 5 : 4;
        uint8_t high = uint8_t(b & ~((1u << prefix) - 1));
        uint32_t index = 0;
        if (!ReadInteger(&p, end, prefix, &index)) return false;
        WriteInteger(out, high, prefix, index);
        if (prefix == 7 || prefix == 5) continue;
        if (index == 0 && !CopyString(&p, end, out)) return false;
        if (!CopyString(&p, end, out)) return false;
    }
    return true;
}

bool BreaksOurRules(const Fields& fields) {
    if (fields.size() > 64) return true;
    bool seen = false;
    for (const auto& [name, value] : fields) {
        for (char c : name + value)
            if (c == 0 || c == '\r' || c == '\n') return true;
        if (!ZHttp2ValidateHeader(name.data(), int32_t(name.size()), value.data(),
                                  int32_t(value.size()), &seen))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nghttp2_hd_inflater* inflater = nullptr;
    if (nghttp2_hd_inflate_new(&inflater) != 0) return 0;
    ZHpackTable table;
    ZHttp2Header fields[64];
    size_t at = 0;
    while (at < size) {
        size_t n = data[at++];
        if (n > size - at) n = size - at;
        uint32_t count = 0;
        bool ours = ZHpackDecodeBlock(&table, data + at, uint32_t(n), fields, 64, &count);
        Fields peer;
        std::string shortest;
        bool theirs =
            Canonical(data + at, data + at + n, &shortest)
                ? ZFuzzPeerDecode(inflater, reinterpret_cast<const uint8_t*>(shortest.data()),
                                  shortest.size(), &peer)
                : ZFuzzPeerDecode(inflater, data + at, n, &peer);
        at += n;
        if (ours && !theirs) abort();
        if (!ours) {
            if (theirs && !BreaksOurRules(peer)) abort();
            break;
        }
        if (peer.size() != count) abort();
        for (uint32_t i = 0; i < count; i++)
            if (peer[i].first !=
                    std::string(fields[i].name.CStr(), size_t(fields[i].name.Length())) ||
                peer[i].second !=
                    std::string(fields[i].value.CStr(), size_t(fields[i].value.Length())))
                abort();
    }
    nghttp2_hd_inflate_del(inflater);
    return 0;
}
