// A seam for tests and benchmarks: puts a connection into the state a
// completed handshake leaves (a stream and application keys) and reads
// back what the options stored. Product code never uses it.
#pragma once

#include "ZTls13.h"
#include "ZTlsConnection.h"

#include <cstring>

struct ZTlsConnectionSeam {
    // Takes over a connected stream and the application keys of `suite`.
    static void Establish(ZTlsConnection* c, ZTcpStream* stream, uint16_t suite,
                          const ZTls13Epoch& application) {
        c->m_stream = stream;
        c->m_connected = 1;
        c->m_suite = suite;
        c->m_hashLength = ZTls13::SuiteHashLength(suite) == 48 ? 48 : 32;
        c->m_application = application;
    }
    static ZTls13Epoch& Application(ZTlsConnection* c) { return c->m_application; }
    // Appends bytes to the input buffer as if the stream had delivered them.
    static bool FeedInput(ZTlsConnection* c, const uint8_t* data, int32_t length) {
        if (length <= 0) return true;
        int32_t total = c->m_inputCount + length;
        if (c->m_input.Size() < total && !c->m_input.Resize(total)) return false;
        memcpy(c->m_input.WritableData() + c->m_inputCount, data, size_t(length));
        c->m_inputCount = total;
        return true;
    }
    static ZTls13Epoch& Handshake(ZTlsConnection* c) { return c->m_handshake; }
    static uint8_t* HandshakeSecret(ZTlsConnection* c) { return c->m_handshakeSecret; }
    static uint8_t* X25519Private(ZTlsConnection* c) { return c->m_x25519Private; }
    static bool HasStream(const ZTlsConnection* c) { return c->m_stream != nullptr; }
    static int32_t PostHandshakeBytes(const ZTlsConnection* c) { return c->m_postHandshake.Size(); }
    static int32_t InputCount(const ZTlsConnection* c) { return c->m_inputCount; }
    static int32_t AlpnCount(const ZTlsConnection* c) { return c->m_alpnCount; }
    static const char* Alpn(const ZTlsConnection* c, int32_t i) { return c->m_alpn[i].CStr(); }
    static void SetNegotiatedAlpn(ZTlsConnection* c, const char* name) {
        c->m_negotiatedAlpn.AssignCString(name);
    }
    static int32_t SuiteCount(const ZTlsConnection* c) { return c->m_suiteCount; }
    static uint16_t Suite(const ZTlsConnection* c, int32_t i) { return c->m_suites[i]; }
    static const char* PinnedKeys(const ZTlsConnection* c) { return c->m_pinnedKeys.CStr(); }
    static bool Insecure(const ZTlsConnection* c) { return c->m_insecure != 0; }
    static bool UseSystemTrustStore(const ZTlsConnection* c) {
        return c->m_useSystemTrustStore != 0;
    }
    static int32_t TrustAnchorCount(const ZTlsConnection* c) { return c->m_trustStore.count; }
    static int32_t Ed25519RootCount(const ZTlsConnection* c) { return c->m_rootKeyCount; }
    static const uint8_t* Ed25519Root(const ZTlsConnection* c, int32_t i) {
        return c->m_ed25519Roots.Data() + 32 * i;
    }
};
