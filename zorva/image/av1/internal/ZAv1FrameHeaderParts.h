// The parts of the intra frame header after the frame size, in bitstream order.
#pragma once

struct ZAv1DecoderState;
struct ZAv1BitReader;

bool ZAv1ReadTileInfo(ZAv1DecoderState* s, ZAv1BitReader* r);
void ZAv1ReadQuantizationParams(ZAv1DecoderState* s, ZAv1BitReader* r);
void ZAv1ReadSegmentationParams(ZAv1DecoderState* s, ZAv1BitReader* r);
void ZAv1ReadDeltaParams(ZAv1DecoderState* s, ZAv1BitReader* r);
// LosslessArray, CodedLossless, SegQMLevel and AllLossless.
void ZAv1ComputeLossless(ZAv1DecoderState* s);
void ZAv1ReadLoopFilterParams(ZAv1DecoderState* s, ZAv1BitReader* r);
void ZAv1ReadCdefParams(ZAv1DecoderState* s, ZAv1BitReader* r);
void ZAv1ReadLrParams(ZAv1DecoderState* s, ZAv1BitReader* r);
// Read and dropped: grain is not synthesised.
void ZAv1SkipFilmGrainParams(ZAv1DecoderState* s, ZAv1BitReader* r);
