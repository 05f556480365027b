// The scripted TLS peer: a loopback server that plays a table of server
// flights. Each accepted connection runs the next script, a list of steps
// on a TlsPeerSession (the server side of TLS 1.3), on the peer's own
// thread with blocking sockets, so the client under test runs in its
// coroutine undisturbed. Rows of a test table mutate the steps or the
// handshake options (lengths, order, unknown or missing messages, alerts,
// ChangeCipherSpec, KeyUpdate, HelloRetryRequest, bad Finished, split and
// coalesced records). The peer also hands out tickets and accepts them on a
// later connection, checking the client's binder.
//
//   ztest::TlsScriptedPeer peer;
//   ASSERT_TRUE(peer.Start({{TlsPeer::Handshake(), TlsPeer::Echo(5)}}, &error));
//   ... connect a client to 127.0.0.1:peer.Port() ...
//   EXPECT_TRUE(peer.Finish(&log)) << log;
#pragma once

#include "ZTlsPeerSession.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ztest {

using TlsPeerStep = std::function<bool(TlsPeerSession&)>;
using TlsPeerScript = std::vector<TlsPeerStep>;

class TlsScriptedPeer {
public:
    TlsScriptedPeer() = default;
    ~TlsScriptedPeer();
    TlsScriptedPeer(const TlsScriptedPeer&) = delete;
    TlsScriptedPeer& operator=(const TlsScriptedPeer&) = delete;

    // Listens on 127.0.0.1 at a port the kernel picks and serves one
    // connection per script, in order.
    bool Start(std::vector<TlsPeerScript> scripts, std::string* error);
    uint16_t Port() const { return m_port; }
    // Waits up to timeoutMs for the scripts to end, then stops. True when
    // every step of every script succeeded; *log names the failures.
    bool Finish(std::string* log, int timeoutMs = 15000);
    // Connections accepted so far.
    int32_t Accepted() const { return m_accepted.load(); }

private:
    void Serve();

    std::vector<TlsPeerScript> m_scripts;
    std::thread m_thread;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int32_t> m_accepted{0};
    std::string m_log;
    bool m_ok = true;
};

// Steps for scripts.
namespace TlsPeer {

// The full server handshake (and the client's flight) with these options.
TlsPeerStep Handshake(TlsPeerOptions options = {});
// Reads the ClientHello and answers with a HelloRetryRequest for `group`
// (suite by `options`); a client that refuses it then closes.
TlsPeerStep HelloRetryRequest(uint16_t group, TlsPeerOptions options = {});
// A NewSessionTicket under the application keys, after a handshake that
// read the client's Finished. *psk, when given, gets the PSK the client
// derives from it, for a later connection's TlsPeerOptions::psk.
TlsPeerStep SendTicket(TlsPeerTicket ticket = {}, TlsBytes* psk = nullptr);
// Application keys without a handshake, as the client gets them through its seam.
TlsPeerStep UseKeys(uint16_t suite, const ZTls13Epoch& keys);
// Records under the epoch's keys (or plain ones).
TlsPeerStep Send(std::vector<TlsPeerRecord> records, TlsEpoch epoch = TlsEpoch::kApplication);
// Application data in records of at most recordSize bytes.
TlsPeerStep SendData(TlsBytes data, size_t recordSize = 16384);
// Records sent in one TCP write.
TlsPeerStep SendCoalesced(std::vector<TlsPeerRecord> records,
                          TlsEpoch epoch = TlsEpoch::kApplication);
TlsPeerStep SendRaw(TlsBytes bytes);
TlsPeerStep SendAlert(uint8_t level, uint8_t description);
// A KeyUpdate, then the peer's sending keys change.
TlsPeerStep SendKeyUpdate(bool requestUpdate);
// Later sends in TCP writes of `size` bytes, `pauseMs` apart.
TlsPeerStep Chunked(int32_t size, int32_t pauseMs);
// Reads application records until `data.size()` bytes came; they must equal
// `data`. With sizes given, the records' content lengths must be those.
TlsPeerStep ExpectData(TlsBytes data, std::vector<size_t> recordSizes = {});
// The client's KeyUpdate with this request value; then its keys change.
TlsPeerStep ExpectKeyUpdate(uint8_t request);
TlsPeerStep ExpectCloseNotify();
// The next bytes from the client, exactly.
TlsPeerStep ExpectRaw(TlsBytes bytes);
// The client closes its side (after anything it still sends).
TlsPeerStep ExpectEndOfStream();
// Reads `count` bytes of application data and sends them back.
TlsPeerStep Echo(size_t count);
TlsPeerStep Pause(int32_t ms);
TlsPeerStep Close(bool reset = false);

} // namespace TlsPeer

} // namespace ztest
