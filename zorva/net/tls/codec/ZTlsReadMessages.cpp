// Readers of the CertificateRequest, CertificateStatus, KeyUpdate and
// NewSessionTicket messages.
#include "ZTlsRead.h"
#include "ZTlsTypes.h"
#include "ZTlsWire.h"

// Requires signature_algorithms and skips other extensions once their framing is read. `*context`
// and `*schemes` point into `body`; the schemes are still big-endian byte pairs, not uint16_t
// values.
bool ZTlsParseCertificateRequest(const uint8_t* body, int32_t length, const uint8_t** context,
                                 int32_t* contextLength, const uint8_t** schemes,
                                 int32_t* schemeCount) {
    if (!body || length <= 0 || !context || !contextLength || !schemes || !schemeCount)
        return false;
    ZTlsCursor at{body, length};
    ZTlsCursor requestContext, extensions;
    if (!at.Block(1, &requestContext) || !at.Block(2, &extensions) || at.left != 0) return false;
    const uint8_t* found = nullptr;
    int32_t foundCount = 0;
    while (extensions.left > 0) {
        uint32_t type = 0;
        ZTlsCursor extension;
        if (!extensions.U16(&type) || !extensions.Block(2, &extension)) return false;
        if (type != ZTlsType::kSignatureAlgorithms) continue;
        if (extension.left < 2) return false;
        uint32_t listLength = ZTlsGet16(extension.at);
        // Each scheme takes two bytes. A 10-byte extension carries a list length of 8, which gives
        // 4 schemes.
        if (int64_t(listLength) + 2 != extension.left || listLength % 2 != 0) return false;
        found = extension.at + 2;
        foundCount = int32_t(listLength / 2);
    }
    // Zero means the extension was absent or its list empty, and both are refused.
    if (foundCount == 0) return false;
    *context = requestContext.at;
    *contextLength = requestContext.left;
    *schemes = found;
    *schemeCount = foundCount;
    return true;
}

// One type byte and a 24-bit length precede the response, which must fill the rest: 104 bytes of
// data hold a response of 100. An empty response passes, and nothing is written on failure.
bool ZTlsParseCertificateStatus(const uint8_t* data, int32_t length, const uint8_t** response,
                                int32_t* responseLength) {
    if (!data || length <= 3 || !response || !responseLength) return false;
    if (data[0] != 1) return false; // ocsp
    if (int64_t(ZTlsGet24(data + 1)) + 4 != length) return false;
    *response = data + 4;
    *responseLength = length - 4;
    return true;
}

// The single byte is 0 or 1; a 1 asks the receiver to update its own sending keys too.
bool ZTlsParseKeyUpdate(const uint8_t* body, int32_t length, uint8_t* request) {
    if (!body || length != 1 || !request || body[0] > 1) return false;
    *request = body[0];
    return true;
}

bool ZTlsParseNewSessionTicket(const uint8_t* body, int32_t length, ZTlsNewSessionTicket* out) {
    if (!body || length <= 10 || !out) return false;
    ZTlsCursor at{body, length};
    const uint8_t* numbers;
    ZTlsCursor nonce, ticket, extensions;
    // The blocks must use up the body exactly. The nonce may be empty, the ticket may not, and
    // `out` is untouched on failure.
    if (!at.Take(8, &numbers) || !at.Block(1, &nonce) || !at.Block(2, &ticket) ||
        !at.Block(2, &extensions) || at.left != 0 || ticket.left == 0)
        return false;
    // The eight bytes taken above are two 32-bit big-endian numbers, each joined from two 16-bit
    // halves.
    out->lifetime = ZTlsGet16(numbers) << 16 | ZTlsGet16(numbers + 2);
    out->ageAdd = ZTlsGet16(numbers + 4) << 16 | ZTlsGet16(numbers + 6);
    // Nonce and ticket point into `body`, so copy them if the ticket is to outlive the message.
    out->nonce = nonce.at;
    out->nonceLength = nonce.left;
    out->ticket = ticket.at;
    out->ticketLength = ticket.left;
    return true;
}
