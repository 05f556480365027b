/*
 * Turns a network result code into one user text, testing for cancellation first so that a failure
 * caused by cancelling is not blamed on the server.
 */
#include "EMNetworkError.h"

#include "EMJobFrame.h"
#include "EMJobTexts.h"
#include "ZNetResultCode.h"

void EMProtocol::FormatNetworkError(int32_t code, const char* host, uint16_t port, ZString* out) {
    if (!out) return;
    if (!host) host = "";
    if (IsJobCancelled()) {
        out->AssignCString(kEMTextJobCancelled);
        return;
    }
    switch (code) {
    case kZNetResultNotResolved:
        ZString::Format(*out, kEMTextDnsFailed, host);
        return;
    case kZNetResultTimedOut:
        ZString::Format(*out, kEMTextTimedOut, host, unsigned(port));
        return;
    case kZNetResultCertificate:
        ZString::Format(*out, kEMTextCertificate, host);
        return;
    case kZNetResultTlsHandshake:
        ZString::Format(*out, kEMTextHandshake, host, unsigned(port));
        return;
    default:
        // Codes without a case of their own share this text, which is also given the raw number to
        // tell them apart.
        ZString::Format(*out, kEMTextCouldNotConnect, host, unsigned(port), int(code));
        return;
    }
}
