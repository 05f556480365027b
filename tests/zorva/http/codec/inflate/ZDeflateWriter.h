// Writes hand-made DEFLATE streams for tests: raw bits, and symbols of a
// canonical code built from a list of code lengths, so a fixture states
// exactly which header field or code is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ZDeflateWriter {
public:
    // `count` bits of value, least significant first.
    void Bits(uint32_t value, int count) {
        for (int i = 0; i < count; i++)
            Bit((value >> i) & 1);
    }
    // A Huffman code: most significant code bit first.
    void Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; i--)
            Bit((code >> i) & 1);
    }
    std::vector<uint8_t> Finish() {
        std::vector<uint8_t> out = m_bytes;
        if (m_used) out.push_back(m_partial);
        return out;
    }

private:
    void Bit(uint32_t b) {
        m_partial |= uint8_t(b << m_used);
        if (++m_used == 8) {
            m_bytes.push_back(m_partial);
            m_partial = 0;
            m_used = 0;
        }
    }
    std::vector<uint8_t> m_bytes;
    uint8_t m_partial = 0;
    int m_used = 0;
};

// Canonical codes (RFC 1951 3.2.2) for a list of code lengths.
struct ZCanonicalCode {
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> codes;
    explicit ZCanonicalCode(std::vector<uint8_t> lens) : lengths(std::move(lens)) {
        int count[17] = {}, next[17] = {};
        for (uint8_t l : lengths)
            count[l]++;
        count[0] = 0;
        for (int code = 0, bits = 1; bits <= 16; bits++) {
            code = (code + count[bits - 1]) << 1;
            next[bits] = code;
        }
        codes.resize(lengths.size());
        for (std::size_t s = 0; s < lengths.size(); s++)
            if (lengths[s]) codes[s] = uint32_t(next[lengths[s]]++);
    }
    void Put(ZDeflateWriter* w, int symbol) const { w->Code(codes[symbol], lengths[symbol]); }
};

// A dynamic block header (BFINAL and BTYPE already written) whose code
// lengths are sent one by one with a complete 19-symbol code-length code
// (13 codes of 4 bits, 6 of 5 bits), so any list of lengths can be stated.
inline void ZWriteDynamicHeader(ZDeflateWriter* w, const std::vector<uint8_t>& litLengths,
                                const std::vector<uint8_t>& distLengths) {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<uint8_t> cl(19);
    for (int i = 0; i < 19; i++)
        cl[i] = i < 13 ? 4 : 5;
    ZCanonicalCode clc(cl);
    w->Bits(uint32_t(litLengths.size() - 257), 5);
    w->Bits(uint32_t(distLengths.size() - 1), 5);
    w->Bits(15, 4);
    for (int i = 0; i < 19; i++)
        w->Bits(cl[order[i]], 3);
    for (uint8_t l : litLengths)
        clc.Put(w, l);
    for (uint8_t l : distLengths)
        clc.Put(w, l);
}
