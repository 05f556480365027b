// Trust anchors: a growable array of at most 1024 ZCertKey records, with
// the name constraints of the anchor certificates that carry them. A
// connection owns one; ZTrustStore::System is the process-wide store read
// from the platform CA bundle. Anchors are only ever added.
#pragma once

#include "ZBytes.h"
#include "ZCertKey.h"

#include <cstdint>

struct ZTrustStore {
    static constexpr int32_t kMaxAnchors = 1024;

    ZCertKey* anchors = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    // One record per constrained anchor: its index (4 bytes), the critical
    // flag (1), the value's length (4) and the nameConstraints value.
    ZBytes constraints;

    ZTrustStore() = default;
    ~ZTrustStore() { Clear(this); }
    ZTrustStore(const ZTrustStore&) = delete;
    ZTrustStore& operator=(const ZTrustStore&) = delete;

    // Room for `wanted` anchors (16, 32, 64 ... 1024); the store is left
    // unchanged when that is over 1024 or memory runs out.
    static bool Reserve(ZTrustStore* store, int32_t wanted);
    // Appends a copy; false when full or out of memory.
    static bool Add(ZTrustStore* store, const ZCertKey* key);
    // Adds the key of a DER certificate and keeps its name constraints;
    // false when the key type is not supported, the store is full or memory
    // runs out (nothing added then).
    static bool AddCertificate(ZTrustStore* store, const uint8_t* der, int32_t length);
    // The nameConstraints value the anchor at `index` came with; false when
    // it has none.
    static bool AnchorConstraints(const ZTrustStore* store, int32_t index, const uint8_t** value,
                                  int32_t* length, bool* critical);
    static void Clear(ZTrustStore* store);
    // AddCertificate for every "CERTIFICATE" block that decodes and holds a
    // supported key; other blocks are skipped. Always true: judge by `added`.
    static bool AddPem(ZTrustStore* store, const char* text, int32_t length,
                       int32_t* added = nullptr);
    // AddPem over a whole file; true when at least one anchor was added.
    static bool AddPemFile(ZTrustStore* store, const char* path, int32_t* added = nullptr);
    // The process-wide store, loaded once from $SSL_CERT_FILE or the first
    // platform bundle that yields an anchor. Kept until the process ends, so
    // any thread may keep reading it. Null only when it could not be made.
    static const ZTrustStore* System();
    // True on the first anchor, in store order, for which
    // ZX509::VerifyChain succeeds and the anchor's name constraints hold.
    // The chain must be in order; connections build paths instead
    // (ZVerifyChainWithStore).
    static bool VerifyChain(const ZTrustStore* store, const uint8_t* const* certs,
                            const int32_t* lengths, int32_t count, const char* host,
                            int32_t hostLength, const char* now);
};
