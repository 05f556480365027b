#include "ZSysEnv.h"
#include "ZTrustStore.h"

#include <new>

namespace {

const char* const kBundlePaths[] = {
    "/etc/ssl/certs/ca-certificates.crt",
    "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/ssl/ca-bundle.pem",
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
    "/etc/ssl/cert.pem",
    "/usr/local/etc/openssl/cert.pem",
    "/opt/homebrew/etc/openssl@3/cert.pem",
    "/etc/openssl/certs/ca-certificates.crt",
};

ZTrustStore* LoadSystemStore() {
    auto* store = new (std::nothrow) ZTrustStore();
    if (!store) return nullptr;
    const char* chosen = ZSysGetEnv("SSL_CERT_FILE");
    if (chosen && chosen[0] && ZTrustStore::AddPemFile(store, chosen)) return store;
    for (const char* path : kBundlePaths) {
        if (ZTrustStore::AddPemFile(store, path)) break;
    }
    return store;
}

} // namespace

const ZTrustStore* ZTrustStore::System() {
    // Loaded once (the initialisation is serialised by the language) and
    // deliberately never freed: a connection thread may still be reading it
    // while the process exits.
    static ZTrustStore* const store = LoadSystemStore();
    return store;
}
