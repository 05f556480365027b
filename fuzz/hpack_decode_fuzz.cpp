// Header blocks (each prefixed by one length octet) decoded in sequence by
// ours and by libnghttp2's inflater, the oracle: whatever we accept it must
// accept with the same fields; whatever it accepts we refuse only for a field
// rule, a NUL, CR or LF, or more than 64 fields. The first refusal ends the
// run, since the tables may part after it.
#include "ZHpackDecode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nghttp2/nghttp2.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

bool PeerDecode(nghttp2_hd_inflater* inflater, const uint8_t* in, size_t left, Fields* out) {
    for (;;) {
        nghttp2_nv nv;
        int flags = 0;
        ssize_t used = nghttp2_hd_inflate_hd2(inflater, &nv, &flags, in, left, 1);
        if (used < 0) return false;
        in += used;
        left -= size_t(used);
        if (flags & NGHTTP2_HD_INFLATE_EMIT)
            out->push_back({std::string(reinterpret_cast<char*>(nv.name), nv.namelen),
                            std::string(reinterpret_cast<char*>(nv.value), nv.valuelen)});
        if (flags & NGHTTP2_HD_INFLATE_FINAL) break;
        if (!(flags & NGHTTP2_HD_INFLATE_EMIT) && left == 0) break;
    }
    nghttp2_hd_inflate_end_headers(inflater);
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
        bool theirs = PeerDecode(inflater, data + at, n, &peer);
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
