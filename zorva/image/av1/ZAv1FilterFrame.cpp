// The in-loop filter stages of a decoded frame, in the standard's order.
#include "ZAlloc.h"
#include "ZAv1DecoderState.h"
#include "ZAv1LoopFilter.h"
#include "ZAv1PostFilters.h"
#include "ZAv1Reconstruction.h"

#include <cstring>

namespace {

// Without CDEF the filtered planes start as the deblocked frame when a later
// stage needs them; otherwise the current planes are the output.
void SkipCdef(ZAv1DecoderState* s) {
    bool needed = s->UsesLr || s->use_superres;
    for (int plane = 0; plane < 3; plane++) {
        if (!s->FilteredFrame[plane]) continue;
        if (needed && s->CurrFrame[plane]) {
            memcpy(s->FilteredFrame[plane], s->CurrFrame[plane],
                   size_t(s->PlaneStride[plane]) * size_t(s->PlaneRows[plane]) * 2);
        } else {
            ZFree(s->FilteredFrame[plane]);
            s->FilteredFrame[plane] = nullptr;
        }
    }
}

} // namespace

bool ZAv1FilterFrame(ZAv1DecoderState* s) {
    if (s->loop_filter_level[0] || s->loop_filter_level[1]) ZAv1LoopFilter(s);
    if (!s->FilteredFrame[0]) return true;
    if (s->CodedLossless || s->allow_intrabc || !s->seq.enable_cdef)
        SkipCdef(s);
    else
        ZAv1Cdef(s);
    if (s->use_superres) {
        for (int plane = 0; plane < s->seq.NumPlanes; plane++) {
            if (!ZAv1SuperresUpscale(s, plane, s->CurrFrame[plane])) return false;
            if (s->FilteredFrame[plane] && !ZAv1SuperresUpscale(s, plane, s->FilteredFrame[plane]))
                return false;
        }
    }
    return ZAv1LoopRestoration(s);
}
