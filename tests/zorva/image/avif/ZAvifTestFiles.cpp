/*
 * Builds AVIF box trees as byte strings that callers concatenate. Integers are written big-endian,
 * Box puts the size and type in front of a payload, and FullBox adds the version and flags word.
 * The property and item functions rest on these two, and Pieces::File joins the results into one
 * file, working out where the mdat payload starts when no iloc is given.
 */
#include "ZAvifTestFiles.h"

namespace zavif {

std::string Be16(uint32_t v) {
    return {char(v >> 8), char(v)};
}

std::string Be32(uint32_t v) {
    return Be16(v >> 16) + Be16(v & 0xffff);
}

std::string Be64(uint64_t v) {
    return Be32(uint32_t(v >> 32)) + Be32(uint32_t(v));
}

// The size counts its own four bytes and the four of the type, so an empty payload gives 8.
// Exactly four characters of type are read.
std::string Box(const char* type, const std::string& payload) {
    return Be32(uint32_t(8 + payload.size())) + std::string(type, 4) + payload;
}

// Version fills the top byte and flags the low 24 bits: version 2 with flags 0 gives 02 00 00 00.
std::string FullBox(const char* type, int version, uint32_t flags, const std::string& payload) {
    return Box(type, Be32(uint32_t(version) << 24 | flags) + payload);
}

std::string Ftyp(const char* major, const std::vector<const char*>& compatible) {
    std::string p = std::string(major, 4) + Be32(0);
    for (const char* b : compatible)
        p += std::string(b, 4);
    return Box("ftyp", p);
}

std::string Ispe(uint32_t width, uint32_t height) {
    return FullBox("ispe", 0, 0, Be32(width) + Be32(height));
}

std::string Av1C(int depth, bool mono) {
    // Depth 10 sets 0x40 alone and depth 12 sets 0x40 and 0x20, so 12 with mono gives 0x70.
    uint8_t flags = uint8_t((depth > 8 ? 0x40 : 0) | (depth == 12 ? 0x20 : 0) | (mono ? 0x10 : 0));
    return Box("av1C", std::string{char(0x81), 0, char(flags), 0});
}

std::string Clap(uint32_t wN, uint32_t wD, uint32_t hN, uint32_t hD, int32_t xN, uint32_t xD,
                 int32_t yN, uint32_t yD) {
    return Box("clap", Be32(wN) + Be32(wD) + Be32(hN) + Be32(hD) + Be32(uint32_t(xN)) + Be32(xD) +
                           Be32(uint32_t(yN)) + Be32(yD));
}

std::string Irot(int angle) {
    return Box("irot", std::string(1, char(angle)));
}

std::string AuxC(const char* urn) {
    return FullBox("auxC", 0, 0, std::string(urn) + std::string(1, '\0'));
}

std::string Infe(uint32_t id, const char* type) {
    return FullBox("infe", 2, 0, Be16(id) + Be16(0) + std::string(type, 4) + std::string(1, '\0'));
}

std::string Iinf(const std::vector<std::string>& entries) {
    std::string p = Be16(uint32_t(entries.size()));
    for (const std::string& e : entries)
        p += e;
    return FullBox("iinf", 0, 0, p);
}

std::string Ipma(const std::vector<std::pair<uint32_t, std::vector<int>>>& items) {
    std::string p = Be32(uint32_t(items.size()));
    for (const auto& [id, indices] : items) {
        // The index count is a single byte, so one item can list at most 255 properties.
        p += Be16(id) + std::string(1, char(indices.size()));
        for (int i : indices)
            p += char(i);
    }
    return FullBox("ipma", 0, 0, p);
}

std::string
Iloc(const std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>>& items) {
    // 0x44 holds two nibbles of 4, the byte sizes of the Be32 offset and length written below.
    std::string p = std::string{0x44, 0x00} + Be16(uint32_t(items.size()));
    for (const auto& [id, extents] : items) {
        p += Be16(id) + Be16(0) + Be16(uint32_t(extents.size()));
        for (const auto& [offset, length] : extents)
            p += Be32(offset) + Be32(length);
    }
    return FullBox("iloc", 0, 0, p);
}

std::string IrefEntry(const char* type, uint32_t from, const std::vector<uint32_t>& to) {
    std::string p = Be16(from) + Be16(uint32_t(to.size()));
    for (uint32_t id : to)
        p += Be16(id);
    return Box(type, p);
}

std::string Pieces::File() const {
    std::string ipco;
    for (const std::string& p : properties)
        ipco += p;
    auto build = [&](const std::string& location) {
        std::string meta =
            pitm + iinf + location + iref + Box("iprp", Box("ipco", ipco) + ipma) + extraMeta;
        return ftyp + FullBox("meta", 0, 0, meta);
    };
    std::string location = iloc;
    if (location.empty()) {
        uint32_t length = uint32_t(mdatPayload.size());
        // Same size whatever the offset: build once to learn where mdat starts.
        size_t head = build(Iloc({{1, {{0, length}}}})).size();
        // With the default pieces head is 28 + 160 = 188, so the payload starts at 196, past
        // mdat's own 8-byte header.
        location = Iloc({{1, {{uint32_t(head + 8), length}}}});
    }
    return build(location) + Box("mdat", mdatPayload);
}

} // namespace zavif
