// Trust anchors: a growable array of at most 1024 ZCertKey records. A
// connection owns one; ZTrustStore::System is the process-wide store read
// from the platform CA bundle. Anchors are only ever added.
#pragma once

#include "ZCertKey.h"

#include <cstdint>

struct ZTrustStore {
    static constexpr int32_t kMaxAnchors = 1024;

    ZCertKey* anchors = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    ZTrustStore() = default;
    ~ZTrustStore() { Clear(this); }
    ZTrustStore(const ZTrustStore&) = delete;
    ZTrustStore& operator=(const ZTrustStore&) = delete;

    // Room for `wanted` anchors (16, 32, 64 ... 1024); the store is left
    // unchanged when that is over 1024 or memory runs out.
    static bool Reserve(ZTrustStore* store, int32_t wanted);
    // Appends a copy; false when full or out of memory.
    static bool Add(ZTrustStore* store, const ZCertKey* key);
    static void Clear(ZTrustStore* store);
    // Adds the key of every "CERTIFICATE" block that decodes and holds a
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
    // ZX509::VerifyChain succeeds.
    static bool VerifyChain(const ZTrustStore* store, const uint8_t* const* certs,
                            const int32_t* lengths, int32_t count, const char* host,
                            int32_t hostLength, const char* now);
};
