// libnghttp2's HPACK inflater as the oracle of the HPACK targets.
#pragma once

#include <nghttp2/nghttp2.h>
#include <string>
#include <utility>
#include <vector>

using ZFuzzFields = std::vector<std::pair<std::string, std::string>>;

// Decodes one whole header block; false when the inflater refuses it.
inline bool ZFuzzPeerDecode(nghttp2_hd_inflater* inflater, const uint8_t* in, size_t left,
                            ZFuzzFields* out) {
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
