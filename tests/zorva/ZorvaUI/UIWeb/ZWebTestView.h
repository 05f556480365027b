// A web view on the recording backend, and the envelope behind each script
// the view ran.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "ZRecordingWebBackend.h"
#include "ZWebView.h"

namespace ztest {

struct RecordingView {
    ZRecordingWebBackend* backend = new ZRecordingWebBackend();
    ZWebView* view = ZWebView::CreateWithBackend(backend);

    RecordingView() { view->SetWebFolder("/opt/ostrel/web/"); }
    ~RecordingView() { ZWebView::Destroy(view); }
    RecordingView(const RecordingView&) = delete;
    RecordingView& operator=(const RecordingView&) = delete;

    // The envelope of script i, parsed; null when the script is not a
    // __zorvaRecv call of a valid JSON string holding valid JSON.
    nlohmann::json Envelope(int index) const;
    // Every envelope so far, in order.
    nlohmann::json Envelopes() const;
};

} // namespace ztest
