// A look into one decode for tests and tools: called after each frame
// header, after each block's syntax and after each tile (before the tile's
// SymbolMaxBits test).
#pragma once

#include "ZAv1Decode.h"

#include <cstdint>

struct ZAv1DecoderState;
struct ZAv1SymbolDecoder;

struct ZAv1DecodeObserver {
    void* user = nullptr;
    void (*frameHeader)(void* user, const ZAv1DecoderState* s) = nullptr;
    void (*blockDone)(void* user, const ZAv1DecoderState* s) = nullptr;
    void (*tileDone)(void* user, const ZAv1DecoderState* s, int32_t tileNum,
                     const ZAv1SymbolDecoder* d, const uint8_t* tile, int64_t tileSize) = nullptr;
};

// ZAv1Decode with an observer (may be null).
bool ZAv1DecodeObserved(const uint8_t* payload, int64_t length, ZAv1Image* image,
                        const uint8_t* config, int64_t configLength,
                        const ZAv1DecodeObserver* observer);
