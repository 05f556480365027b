// The server's encrypted flight split into its messages, with the order
// TLS 1.3 allows: EncryptedExtensions first, then an optional
// CertificateRequest, an optional Certificate with its CertificateVerify,
// and a Finished of the hash length. Other message types are skipped (and
// stay out of the transcript).
#pragma once

#include <cstdint>

// One message with its header; length 0 when absent.
struct ZTlsFlightMessage {
    const uint8_t* data;
    int32_t length;
};

struct ZTlsFlight13 {
    ZTlsFlightMessage ee;
    ZTlsFlightMessage cr;
    ZTlsFlightMessage certificate;
    ZTlsFlightMessage cv;
    ZTlsFlightMessage finished;
};

// Splits the messages up to the first Finished; false on any order
// violation, a repeated message, a Certificate without CertificateVerify
// (or the reverse) or a Finished body other than hashLength bytes.
bool ZTlsSplitFlight13(const uint8_t* data, int32_t length, int32_t hashLength, ZTlsFlight13* out);
