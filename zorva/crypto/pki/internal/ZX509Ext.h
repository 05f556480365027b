// Reading the extensions of a certificate (internal to the X.509 code).
#pragma once

#include <cstdint>

namespace ZX509Ext {

struct Extension {
    const uint8_t* oid; // OID content
    int32_t oidLength;
    bool critical;
    const uint8_t* value; // OCTET STRING content
    int32_t valueLength;
};

// Strict walk: the extensions element must close the TBSCertificate. Gives
// the content of the Extensions SEQUENCE, or an empty range when the
// certificate has none. False when anything cannot be read.
bool List(const uint8_t* cert, int32_t length, const uint8_t** list, const uint8_t** end);
// The next Extension at *cursor. With `strict`, a critical BOOLEAN must be
// 0x00 or 0xFF; otherwise it is skipped unjudged.
bool Next(const uint8_t** cursor, const uint8_t* end, bool strict, Extension* out);
// Lenient search for the first extension with the 2.5.29 number `id`,
// looking at TBS elements `firstField` to `lastField` for the extensions.
bool Find(const uint8_t* cert, int32_t length, uint8_t id, int32_t firstField, int32_t lastField,
          Extension* out);

// 2.5.29.n
bool IsId(const Extension& e, uint8_t id);
// One of the nine 2.5.29 extensions that may be critical.
bool IsKnown(const Extension& e);

// keyUsage value: one BIT STRING with 2 or 3 content bytes and zero unused
// bits; the first bits byte comes back.
bool KeyUsageBits(const Extension& e, uint8_t* bits);
// extKeyUsage value: a non-empty SEQUENCE of OIDs only.
bool EkuValid(const Extension& e);
// The extKeyUsage value lists this OID content exactly.
bool EkuHas(const Extension& e, const uint8_t* oid, int32_t oidLength);

constexpr uint8_t kKeyUsage = 15;
constexpr uint8_t kSubjectAltName = 17;
constexpr uint8_t kBasicConstraints = 19;
constexpr uint8_t kNameConstraints = 30;
constexpr uint8_t kExtKeyUsage = 37;

} // namespace ZX509Ext
