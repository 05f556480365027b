/*
 * Builds TIFF files byte by byte from field lists, so that tests can also describe broken ones.
 * MakeTiff writes the header and appends each IFD through WriteIfd, which lays out the entry
 * table, then the values too long for their entries, then the chunks. WriteIfd returns the
 * position of its next offset, which MakeTiff fills in once the following IFD's start is known.
 * The Writer carries the byte order and the growing file through all of this.
 */
#include "ZTiffTestUtil.h"

#include <algorithm>

namespace zimage {

namespace {

struct Writer {
    bool be;
    std::string out;
    // Overwrites bytes that must already exist, and keeps just the low 16 bits of v.
    void Put16At(size_t at, uint32_t v) {
        out[at] = char(be ? v >> 8 : v);
        out[at + 1] = char(be ? v : v >> 8);
    }
    void Put32At(size_t at, uint32_t v) {
        Put16At(at, be ? v >> 16 : v & 0xffff);
        Put16At(at + 2, be ? v & 0xffff : v >> 16);
    }
    // Any type but SHORT is laid out as 4 bytes per value.
    std::string Bytes(const TiffField& f) {
        Writer w{be, std::string((f.type == 3 ? 2 : 4) * f.values.size(), '\0')};
        for (size_t i = 0; i < f.values.size(); ++i) {
            if (f.type == 3)
                w.Put16At(2 * i, f.values[i]);
            else
                w.Put32At(4 * i, f.values[i]);
        }
        return w.out;
    }
};

// Writes one IFD at the end of the file; returns where its next offset is.
size_t WriteIfd(Writer& w, TiffIfd ifd) {
    size_t at = w.out.size();
    std::vector<TiffField> fields = ifd.fields;
    // The offsets go in as zeros first: the table's size must be known before the chunk positions
    // can be.
    if (ifd.offsetsTag) {
        std::vector<uint32_t> sizes;
        for (const std::string& c : ifd.chunks)
            sizes.push_back(uint32_t(c.size()));
        fields.push_back(
            {ifd.offsetsTag, ifd.tableType, std::vector<uint32_t>(ifd.chunks.size(), 0)});
        fields.push_back({ifd.countsTag, ifd.tableType, sizes});
    }
    // TIFF wants entries in ascending tag order; callers may list them in any order.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const TiffField& a, const TiffField& b) { return a.tag < b.tag; });
    size_t n = fields.size();
    // For an IFD at 8 with 2 entries this is 8 + 2 + 24 + 4 = 38.
    size_t data = at + 2 + 12 * n + 4;
    size_t dataBytes = 0;
    for (const TiffField& f : fields)
        if (w.Bytes(f).size() > 4) dataBytes += w.Bytes(f).size();
    size_t chunkAt = data + dataBytes;
    std::vector<uint32_t> offsets;
    for (const std::string& c : ifd.chunks) {
        offsets.push_back(uint32_t(chunkAt));
        chunkAt += c.size();
    }
    for (TiffField& f : fields)
        if (ifd.offsetsTag && f.tag == ifd.offsetsTag) f.values = offsets;
    // The zero fill leaves a next offset of 0, which ends the chain unless MakeTiff patches it.
    w.out.resize(data, '\0');
    w.Put16At(at, uint32_t(n));
    for (size_t i = 0; i < n; ++i) {
        const TiffField& f = fields[i];
        size_t e = at + 2 + 12 * i;
        std::string bytes = w.Bytes(f);
        w.Put16At(e, f.tag);
        w.Put16At(e + 2, f.type);
        w.Put32At(e + 4, f.count ? f.count : uint32_t(f.values.size()));
        if (bytes.size() <= 4) {
            // Short values sit at the start of the field in both byte orders.
            w.out.replace(e + 8, bytes.size(), bytes);
        } else {
            w.Put32At(e + 8, uint32_t(w.out.size()));
            w.out += bytes;
        }
    }
    // Must follow the entry data directly, in this order, to match the offsets computed above.
    for (const std::string& c : ifd.chunks)
        w.out += c;
    return at + 2 + 12 * n;
}

} // namespace

std::string MakeTiff(bool bigEndian, const std::vector<TiffIfd>& ifds, uint32_t nextOverride) {
    Writer w{bigEndian,
             bigEndian ? std::string("MM\0*\0\0\0\x08", 8) : std::string("II*\0\x08\0\0\0", 8)};
    size_t next = 0;
    for (size_t i = 0; i < ifds.size(); ++i) {
        if (i > 0) w.Put32At(next, uint32_t(w.out.size()));
        next = WriteIfd(w, ifds[i]);
    }
    if (nextOverride) w.Put32At(next, nextOverride);
    return w.out;
}

TiffIfd ImageIfd(uint32_t width, uint32_t height, uint32_t bits, uint32_t samples,
                 uint32_t photometric, uint32_t compression, std::vector<std::string> strips) {
    TiffIfd ifd;
    ifd.fields = {{256, 4, {width}},
                  {257, 4, {height}},
                  {258, 3, std::vector<uint32_t>(samples, bits)},
                  {259, 3, {compression}},
                  {262, 3, {photometric}},
                  {277, 3, {samples}}};
    ifd.chunks = std::move(strips);
    return ifd;
}

} // namespace zimage
