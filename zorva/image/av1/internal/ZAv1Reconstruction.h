// What block decoding hands to reconstruction, and the frame's in-loop
// filters. Until they are complete, blocks that carry coefficients stop the
// decode (see ZAv1Residual) and the frame leaves the filters unapplied.
#pragma once

struct ZAv1DecoderState;
struct ZAv1SymbolDecoder;

// reset_block_context for a skipped block of bw4 x bh4 cells.
void ZAv1ResetBlockContext(ZAv1DecoderState* s, int bw4, int bh4);
// Intra block copy prediction (nothing for other blocks).
void ZAv1ComputePrediction(ZAv1DecoderState* s);
// The residual walk of the current block.
void ZAv1Residual(ZAv1DecoderState* s, ZAv1SymbolDecoder* d);
// Deblocking, CDEF, super-resolution and loop restoration; false when
// memory fails.
bool ZAv1FilterFrame(ZAv1DecoderState* s);
