// The raw DEFLATE core shared by the three wrappers. All state lives on the
// caller's stack for one call.
#pragma once

#include "ZDecodeOutput.h"
#include "ZDecodeStatus.h"
#include "ZInflate.h"
#include "ZInflateTable.h"

#include <cstdint>

// The checksum a wrapper wants of the output, kept up block by block while
// the bytes are still in the cache.
enum class ZInflateChecksum : int32_t { None, Crc32, Adler32 };

struct ZInflateState {
    const uint8_t* input; // the piece being read
    int32_t length;
    int32_t position;            // next input byte not yet in the bit buffer
    const ZInflatePiece* pieces; // the pieces after this one
    int32_t piecesLeft;
    int64_t piecesBytes; // their total length
    uint64_t bitBuffer;  // least significant bit first
    int32_t bitCount;    // bits of bitBuffer that are input; the rest is scratch
    ZDecodeOutput out;
    ZInflateChecksum checksumKind;
    uint32_t checksum; // of out.data[0, checked)
    int64_t checked;
    ZInflateBlockDone blockDone; // null, or told after every block
    void* context;
};

// Decodes the raw stream of `length` bytes into out (created by the caller,
// maxOutput already applied). *consumed receives the bytes up to the end of
// the final block (its last partial byte included); *checksum the wanted
// checksum of the whole output (CRC-32 from 0, Adler-32 from 1).
ZDecodeStatus ZInflate(const uint8_t* data, int32_t length, ZDecodeOutput* out, int32_t* consumed,
                       ZInflateChecksum kind = ZInflateChecksum::None,
                       uint32_t* checksum = nullptr);

// The same over consecutive pieces, reporting each finished block to `done`
// (may be null). No consumed count: callers of pieces read their trailer
// apart.
ZDecodeStatus ZInflatePieces(const ZInflatePiece* pieces, int32_t count, ZDecodeOutput* out,
                             ZInflateChecksum kind, uint32_t* checksum, ZInflateBlockDone done,
                             void* context);

// Decodes one block's symbols with the given codes until end-of-block.
ZDecodeStatus ZInflateDecodeBlock(ZInflateState* s, const ZInflateTable* literals,
                                  const ZInflateTable* distances);

// Adds input bytes to the bit buffer: 4 at once while 32 bits or fewer are
// held, then single bytes up to 57 bits, going on to the next piece when one
// ends.
void ZInflateRefill(ZInflateState* s);
// Moves to the next piece that is not empty; false when none is left.
bool ZInflateNextPiece(ZInflateState* s);

// Room for `needed` output bytes in total, by doubling.
ZDecodeStatus ZInflateGrowOutput(ZInflateState* s, int64_t needed);

// Length and distance codes: base values and extra bits.
extern const uint16_t kZInflateLengthBase[29];
extern const uint8_t kZInflateLengthExtra[29];
extern const uint16_t kZInflateDistanceBase[30];
extern const uint8_t kZInflateDistanceExtra[30];
