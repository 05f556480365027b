// Helpers of the HPACK tests: header lists as plain strings, hex, and a
// Huffman encoder built from the code table (the product never encodes).
#pragma once

#include "ZHpackDecode.h"
#include "ZHpackEncode.h"
#include "ZHpackTables.h"

#include "ZTestSupport.h"

#include "ZTestText.h"
#include <string>
#include <utility>
#include <vector>

namespace hpacktest {

using Fields = std::vector<std::pair<std::string, std::string>>;

using ztest::Str;

// The explicit length carries NUL octets through, and the size must fit in an int32_t.
inline ZString Z(const std::string& s) {
    return ZString::FromData(s.data(), int32_t(s.size()));
}

inline std::vector<ZHttp2Header> ToHeaders(const Fields& fields) {
    std::vector<ZHttp2Header> out(fields.size());
    for (size_t i = 0; i < fields.size(); i++) {
        out[i].name = Z(fields[i].first);
        out[i].value = Z(fields[i].second);
    }
    return out;
}

// Decodes a block; false when the decoder refuses it.
inline bool Decode(ZHpackTable* t, const std::vector<uint8_t>& block, Fields* out,
                   uint32_t capacity = 64) {
    // One slot for each field the caller accepts; the decoder refuses a block with more. `out` is
    // cleared only after success, so a refusal leaves its old content.
    std::vector<ZHttp2Header> fields(capacity);
    uint32_t count = 0;
    if (!ZHpackDecodeBlock(t, block.data(), uint32_t(block.size()), fields.data(), capacity,
                           &count))
        return false;
    out->clear();
    for (uint32_t i = 0; i < count; i++)
        out->push_back({Str(fields[i].name), Str(fields[i].value)});
    return true;
}

// A failed encode and an empty block both come back as an empty vector, so callers compare octets
// or check the table to tell them apart.
inline std::vector<uint8_t> Encode(ZHpackTable* t, const Fields& fields) {
    std::vector<ZHttp2Header> headers = ToHeaders(fields);
    ZBytes out;
    if (!ZHpackEncodeBlock(t, headers.data(), uint32_t(headers.size()), &out)) return {};
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

inline std::vector<uint8_t> HuffmanEncode(const std::string& text) {
    std::vector<uint8_t> out;
    uint64_t acc = 0;
    uint32_t bits = 0;
    for (unsigned char c : text) {
        const ZHpackHuffmanSymbol& h = kZHpackHuffmanCode[c];
        // Octets already written stay in the high bits of `acc`; the cast to uint8_t below drops
        // them. At most 7 pending bits meet a code of up to 30, so 64 bits are enough.
        acc = acc << h.bits | h.code;
        bits += h.bits;
        while (bits >= 8) {
            out.push_back(uint8_t(acc >> (bits - 8)));
            bits -= 8;
        }
    }
    // Fills the last octet with ones, as the decoder demands: "0" is the 5-bit code 00000, shifted
    // left by 3 and joined with 111, giving 0x07.
    if (bits > 0) out.push_back(uint8_t(acc << (8 - bits) | ((1u << (8 - bits)) - 1)));
    return out;
}

} // namespace hpacktest
