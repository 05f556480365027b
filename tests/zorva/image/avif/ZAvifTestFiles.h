// Hand-made AVIF box trees for the container tests: boxes, full boxes and a
// small well-formed file whose pieces a case can replace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zavif {

std::string Box(const char* type, const std::string& payload);
std::string FullBox(const char* type, int version, uint32_t flags, const std::string& payload);
std::string Be16(uint32_t v);
std::string Be32(uint32_t v);
std::string Be64(uint64_t v);

std::string Ftyp(const char* major, const std::vector<const char*>& compatible);
std::string Ispe(uint32_t width, uint32_t height);
// av1C with the given depth (8, 10 or 12) and monochrome bit.
std::string Av1C(int depth, bool mono);
std::string Clap(uint32_t wN, uint32_t wD, uint32_t hN, uint32_t hD, int32_t xN, uint32_t xD,
                 int32_t yN, uint32_t yD);
std::string Irot(int angle);
std::string AuxC(const char* urn);
// infe version 2 of one item.
std::string Infe(uint32_t id, const char* type);
std::string Iinf(const std::vector<std::string>& entries);
// ipma version 0 with 8-bit indices: per item its id and property indices.
std::string Ipma(const std::vector<std::pair<uint32_t, std::vector<int>>>& items);
// iloc version 0 (4-byte offsets and lengths, no base offset): per item its
// id and extents (offset, length).
std::string
Iloc(const std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>>& items);
// iref version 0: one reference box of `type` from `from` to `to`.
std::string IrefEntry(const char* type, uint32_t from, const std::vector<uint32_t>& to);

// The pieces of a still AVIF file; File() joins them in this order.
struct Pieces {
    std::string ftyp = Ftyp("avif", {"avif", "mif1", "miaf"});
    std::string pitm = FullBox("pitm", 0, 0, Be16(1));
    std::string iinf = Iinf({Infe(1, "av01")});
    std::string iloc; // filled by File() for item 1 when empty: the mdat payload
    std::string iref;
    std::vector<std::string> properties = {Ispe(64, 48), Av1C(8, false)};
    std::string ipma = Ipma({{1, {1, 2}}});
    std::string extraMeta;
    std::string mdatPayload = std::string(16, '\x5a');

    std::string File() const;
};

} // namespace zavif
