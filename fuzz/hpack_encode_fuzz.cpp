// A sequence of header blocks built from the input (any bytes as names and
// values, static and never-indexed names, sensitive flags, table size
// changes, length limits), encoded by ours and decoded in step by
// libnghttp2's inflater, the oracle: every block must give back its fields,
// and a block refused for its length must leave nothing behind, so the
// blocks after it still decode.
#include "ZFuzzHpackPeer.h"
#include "ZHpackEncode.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kNames[] = {":path",         ":method", "cookie",     "authorization",
                              "accept",        "x-a",     "set-cookie", "proxy-authorization",
                              "cache-control", ""};

struct Input {
    const uint8_t* at;
    const uint8_t* end;
    uint32_t Byte() { return at < end ? *at++ : 0; }
    std::string Bytes(uint32_t n) {
        n = n < uint32_t(end - at) ? n : uint32_t(end - at);
        std::string s(reinterpret_cast<const char*>(at), n);
        at += n;
        return s;
    }
};

ZString Z(const std::string& s) {
    return ZString::FromData(s.data(), int32_t(s.size()));
}

// Encodes one block and checks what the oracle makes of it.
void Check(ZHpackTable* t, nghttp2_hd_inflater* inflater, const ZFuzzFields& fields,
           uint32_t maxLength, const std::vector<bool>& flags) {
    std::vector<ZHttp2Header> h(fields.size());
    ZFuzzFields expected;
    for (size_t i = 0; i < fields.size(); i++) {
        h[i].name = Z(fields[i].first);
        h[i].value = Z(fields[i].second);
        h[i].flag = flags[i];
        if (!fields[i].first.empty()) expected.push_back(fields[i]);
    }
    ZBytes block;
    if (!ZHpackEncodeBlock(t, h.data(), uint32_t(h.size()), &block, maxLength)) return;
    ZFuzzFields decoded;
    if (!ZFuzzPeerDecode(inflater, block.Data(), block.Size(), &decoded)) abort();
    if (decoded != expected) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nghttp2_hd_inflater* inflater = nullptr;
    if (nghttp2_hd_inflate_new(&inflater) != 0) return 0;
    ZHpackTable table;
    Input in{data, data + size};
    ZFuzzFields fields;
    std::vector<bool> flags;
    while (in.at < in.end) {
        uint32_t op = in.Byte();
        if (op < 8) { // the peer's table size setting changes
            uint32_t s = (op << 8 | in.Byte()) * 32;
            if (nghttp2_hd_inflate_change_table_size(inflater, s) != 0) break;
            ZHpackTable::SetEncoderMaxSize(&table, s);
        } else if (op < 40 || fields.size() >= 64) { // the block goes out
            uint32_t maxLength = op < 24 ? uint32_t(ZBytesMaxSize) : in.Byte() * 4;
            Check(&table, inflater, fields, maxLength, flags);
            fields.clear();
            flags.clear();
        } else {
            uint32_t pick = in.Byte();
            std::string name = pick < 200 ? std::string(kNames[pick % 10]) : in.Bytes(pick - 200);
            fields.push_back({name, in.Bytes(in.Byte())});
            flags.push_back(op >= 240);
        }
    }
    Check(&table, inflater, fields, uint32_t(ZBytesMaxSize), flags);
    nghttp2_hd_inflate_del(inflater);
    return 0;
}
