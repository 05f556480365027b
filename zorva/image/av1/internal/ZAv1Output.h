// Hands the finished frame's planes and colour description to the image:
// each output plane is compacted into the current frame's block, which the
// image then owns (the state's pointer becomes null).
#pragma once

struct ZAv1DecoderState;
struct ZAv1Image;

// False when a plane is missing or too large for the image.
bool ZAv1OutputImage(ZAv1DecoderState* s, ZAv1Image* image);
