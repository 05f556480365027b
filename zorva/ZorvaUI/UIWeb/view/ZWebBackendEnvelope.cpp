// The envelope as script text, for engines that only run scripts.
#include "ZWebBackend.h"
#include "ZWebView.h"

void ZWebBackend::PostEnvelope(const char* envelope, int32_t length) {
    ZString script;
    ZWebView::EnvelopeScript(script, envelope, length);
    ExecuteScript(script.CStr());
}
