// Copies the finished frame's planes and colour description into the image.
#pragma once

struct ZAv1DecoderState;
struct ZAv1Image;

// False when a plane cannot be allocated.
bool ZAv1OutputImage(const ZAv1DecoderState* s, ZAv1Image* image);
