#include "RZCrashRedact.h"

#include <cstdint>

const char kRZCrashRedacted[] = "{...<sensitive-fields-redacted>...}";

namespace {

// The names in the order they were always listed; since any hit redacts the
// whole field, the order does not change the outcome.
constexpr const char* kNames[] = {
    "mnemonic",   "privatekey", "private_key", "passphrase",    "password", "secret",
    "keyhex",     "seed",       "apikey",      "api_key",       "\"key\"",  "token",
    "pin_code",   "pin",        "bearer",      "authorization", "cookie",   "accesskey",
    "access_key", "xprv",       "wif",         "keystore",
};
constexpr int32_t kNameCount = sizeof kNames / sizeof kNames[0];
static_assert(kNameCount == 22 && kNameCount <= 32);

inline unsigned char Fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// For each byte, the names that start with it (bit i: kNames[i]). Built at
// compile time so the scan is one table look-up per byte of text.
struct FirstByteTable {
    uint32_t names[256] = {};
    constexpr FirstByteTable() {
        for (int32_t i = 0; i < kNameCount; ++i)
            names[static_cast<unsigned char>(kNames[i][0])] |= 1u << i;
    }
};
constexpr FirstByteTable kFirst;

// The rest of the name after its first byte; the text's NUL never matches.
bool RestMatches(const unsigned char* at, const char* name) {
    for (int32_t i = 1; name[i]; ++i)
        if (Fold(at[i]) != static_cast<unsigned char>(name[i])) return false;
    return true;
}

} // namespace

bool RZCrashLooksSensitive(const char* text) {
    if (!text) return false;
    for (auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        uint32_t candidates = kFirst.names[Fold(*p)];
        while (candidates) {
            int32_t i = __builtin_ctz(candidates);
            candidates &= candidates - 1;
            if (RestMatches(p, kNames[i])) return true;
        }
    }
    return false;
}
