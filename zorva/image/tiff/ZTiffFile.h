// ZTiffFile: TIFF files held in memory. Parse checks the header, reads IFD0
// with its entry values, follows the chain of further IFDs and copies the
// strips or tiles of IFD0 out of the file; DecodeRgba turns the supported
// kinds of IFD0 images (grey, grey+alpha, bilevel, RGB(A); 1/8/16 bits;
// chunky; none, LZW, Deflate, PackBits; predictor 2) into 8-bit RGBA.
#pragma once

#include "ZImageFile.h"
#include "ZImageList.h"
#include "ZTiffIfd.h"

#include <cstdint>

class ZTiffFile : public ZImageFile {
public:
    static constexpr int32_t kMaxEntries = 200;
    static constexpr int32_t kMaxFurtherIfds = 64;
    static constexpr int32_t kMaxChunks = 65536;

    ZTiffFile() = default;
    ~ZTiffFile() override { Reset(); }

    bool Parse(const uint8_t* data, int32_t length) override;
    // A copy of the file as read (nothing here changes a parsed file, so no
    // re-layout is needed); empty when not loaded.
    ZBytes Serialize() override;
    bool SniffBytes(const uint8_t* data, int32_t length) override {
        return ZTiffSniffHeader(data, length);
    }
    const char* FormatName() override { return "TIFF"; }
    const char* MimeType() override { return "image/tiff"; }
    // 1 width, 2 height, 3 compression, 4 bits per sample, 5 big-endian
    // flag, 6 first IFD offset, 7 IFD0 entry count, 8 the file.
    ZVarMap* Describe() override;
    // Releases everything and clears the error.
    void Reset();

    static uint32_t TypeSize(uint16_t type) { return ZTiffTypeSize(type); }

    const ZTiffHeader& Header() const { return m_header; }
    bool BigEndian() const { return m_header.bigEndian; }
    int32_t EntryCount() const { return m_entries.Count(); }
    const ZTiffEntry& Entry(int32_t i) const { return m_entries[i]; }
    // Value bytes of an entry that needs more than 4 and lies in the file.
    const ZBytes& EntryData(int32_t i) const { return m_entryData[i]; }
    int32_t FurtherIfdCount() const { return m_furtherCounts.Count(); }
    // Entries of further IFD i (0-based after IFD0) and their number.
    const ZTiffEntry* FurtherIfd(int32_t i, int32_t* count) const;
    int32_t ChunkCount() const { return m_chunks.Count(); }
    const ZBytes& Chunk(int32_t i) const { return m_chunks[i]; }
    bool ChunksReady() const { return m_chunksReady; }
    bool Tiled() const { return m_tiled; }

    // Single integer values of IFD0 tags, 0 when absent or not one integer.
    uint32_t Width() const { return TagValue(256); }
    uint32_t Height() const { return TagValue(257); }
    uint32_t Compression() const { return TagValue(259); }
    uint32_t Photometric() const { return TagValue(262); }
    uint32_t SamplesPerPixel() const { return TagValue(277); }
    uint32_t PlanarConfig() const { return TagValue(284); }
    // A single value, or the first of 2 to 8 values.
    uint32_t BitsPerSample() const;
    uint32_t TagValue(uint16_t tag) const;
    // Index of the first IFD0 entry with that tag, -1 when absent.
    int32_t FindEntryIndex(uint16_t tag) const;

    // Exactly count values of a 2- or 4-byte integer entry, as unsigned.
    bool ReadArray(int32_t entryIndex, uint32_t* values, uint32_t count) const;

    // RGBA rows from the top, width x height x 4; empty when not loaded,
    // not supported or damaged.
    ZBytes DecodeRgba() const;
    // One strip or tile decompressed to at most limit bytes; empty on failure.
    ZBytes DecodeChunk(const ZBytes& chunk, uint32_t compression, int64_t limit) const;
    // Reverses horizontal differencing of 8- or 16-bit samples in place.
    static void UndoPredictor(uint8_t* buffer, uint32_t columns, uint32_t rows, int64_t rowBytes,
                              uint32_t samples, uint32_t bits, bool bigEndian);

private:
    bool Fail(int32_t code, const char* text);
    bool CopyEntryData();
    bool LoadChunks();
    bool ReadFurtherIfds(uint32_t next);

    ZTiffHeader m_header;
    ZImageList<ZTiffEntry> m_entries;
    ZImageList<ZBytes> m_entryData;
    ZBytes m_file;
    ZImageList<ZTiffEntry> m_furtherEntries; // all further IFDs, in chain order
    ZImageList<int32_t> m_furtherCounts;
    ZImageList<ZBytes> m_chunks;
    bool m_chunksReady = false;
    bool m_tiled = false;
};
