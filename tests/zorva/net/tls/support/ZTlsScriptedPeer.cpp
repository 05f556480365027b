/*
 * Plays a table of scripts against real loopback connections on one background thread, and builds
 * the steps those scripts are made of. Start stores the scripts and launches Serve, which pairs
 * the accepted connections with them in order and runs each script's steps until one returns
 * false; Finish joins the thread and reports. Only m_stop and m_accepted are shared while the
 * thread runs; m_ok and m_log are read after the join. The steps capture their arguments by value,
 * but a pointer among them is copied as a pointer, so what it points to must live until the step
 * has run.
 */
#include "ZTlsScriptedPeer.h"

#include "ZNetTestPeer.h"

#include <chrono>
#include <unistd.h>

namespace ztest {

namespace {
// Limit of one read, not of a whole step: ExpectData and Echo start a new wait for each record.
const int kScriptTimeoutMs = 10000;
}

// A std::thread destroyed while joinable ends the program, so the join happens here when the test
// returned early. With time-out 0 no further connections are waited for.
TlsScriptedPeer::~TlsScriptedPeer() {
    std::string ignored;
    Finish(&ignored, 0);
}

bool TlsScriptedPeer::Start(std::vector<TlsPeerScript> scripts, std::string* error) {
    m_scripts = std::move(scripts);
    m_listener = ListenLoopback(16, &m_port);
    if (m_listener < 0) {
        *error = "no listener";
        return false;
    }
    // Started last: the thread reads m_scripts and m_listener without a lock. m_stop is not
    // cleared again, so one object is good for one Start.
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void TlsScriptedPeer::Serve() {
    for (size_t i = 0; i < m_scripts.size() && !m_stop; i++) {
        int fd = -1;
        // Short waits, so that a stop request is noticed even when no client connects.
        while (fd < 0 && !m_stop)
            fd = AcceptWithin(m_listener, 100);
        if (fd < 0) break;
        // Counted before the script runs. Finish may then set m_stop during the last script, which
        // still runs through because the step loop does not look at the flag.
        m_accepted++;
        TlsPeerSession session(fd);
        for (size_t step = 0; step < m_scripts[i].size(); step++)
            if (!m_scripts[i][step](session)) {
                // A failed step ends its own script only; the next script still gets its
                // connection. Both numbers in the log count from 0.
                m_ok = false;
                m_log += "script " + std::to_string(i) + " step " + std::to_string(step) + ": " +
                         (session.error.empty() ? "failed" : session.error) + "\n";
                break;
            }
    }
}

// timeoutMs bounds the wait for connections. The join after it lasts as long as the script that is
// running.
bool TlsScriptedPeer::Finish(std::string* log, int timeoutMs) {
    if (m_thread.joinable()) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The thread ends by itself once its scripts ran; the flag only
        // stops it waiting for connections that never come.
        while (m_accepted < int32_t(m_scripts.size()) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m_stop = true;
        m_thread.join();
        if (m_accepted < int32_t(m_scripts.size())) {
            m_ok = false;
            m_log += std::to_string(m_accepted) + " of " + std::to_string(m_scripts.size()) +
                     " connections came\n";
        }
    }
    CloseQuietly(m_listener);
    m_listener = -1;
    *log = m_log;
    return m_ok;
}

namespace TlsPeer {

TlsPeerStep Handshake(TlsPeerOptions options) {
    return [options](TlsPeerSession& s) { return s.Handshake(options); };
}

TlsPeerStep HelloRetryRequest(uint16_t group, TlsPeerOptions options) {
    return [group, options](TlsPeerSession& s) {
        return s.ReadClientHello(kScriptTimeoutMs) && s.SendHelloRetryRequest(group, options);
    };
}

// *psk is written on the peer's thread when the step runs. A later script reads it on that same
// thread, so handing it over needs no lock.
TlsPeerStep SendTicket(TlsPeerTicket ticket, TlsBytes* psk) {
    return [ticket, psk](TlsPeerSession& s) {
        return s.SendTicket(ticket) && (!psk || s.TicketPsk(ticket.nonce, psk));
    };
}

TlsPeerStep UseKeys(uint16_t suite, const ZTls13Epoch& keys) {
    return [suite, keys](TlsPeerSession& s) {
        s.UseApplicationKeys(suite, keys);
        return true;
    };
}

TlsPeerStep Send(std::vector<TlsPeerRecord> records, TlsEpoch epoch) {
    return [records, epoch](TlsPeerSession& s) {
        for (const TlsPeerRecord& r : records)
            if (!s.Send(r, epoch)) return false;
        return true;
    };
}

// 40000 bytes with the default size go out as 16384, 16384 and 7232. Empty data sends no record,
// and recordSize must not be 0 or `at` would never advance.
TlsPeerStep SendData(TlsBytes data, size_t recordSize) {
    return [data, recordSize](TlsPeerSession& s) {
        for (size_t at = 0; at < data.size(); at += recordSize) {
            size_t n = std::min(recordSize, data.size() - at);
            TlsPeerRecord r{23, TlsBytes(data.begin() + long(at), data.begin() + long(at + n))};
            if (!s.Send(r)) return false;
        }
        return true;
    };
}

// Everything is framed before anything is sent, so a framing failure leaves the wire untouched.
TlsPeerStep SendCoalesced(std::vector<TlsPeerRecord> records, TlsEpoch epoch) {
    return [records, epoch](TlsPeerSession& s) {
        TlsBytes bytes;
        for (const TlsPeerRecord& r : records)
            if (!s.Frame(r, epoch, &bytes)) return false;
        return s.SendRaw(bytes);
    };
}

TlsPeerStep SendRaw(TlsBytes bytes) {
    return [bytes](TlsPeerSession& s) { return s.SendRaw(bytes); };
}

// Goes out as an encrypted record under the application keys; for an alert in another epoch use
// Send.
TlsPeerStep SendAlert(uint8_t level, uint8_t description) {
    return [level, description](TlsPeerSession& s) {
        return s.Send(TlsPeerRecord{21, {level, description}});
    };
}

TlsPeerStep SendKeyUpdate(bool requestUpdate) {
    return [requestUpdate](TlsPeerSession& s) {
        // Handshake type 24, a three-byte length of 1, then the request flag. It must leave under
        // the old keys, as the client changes its keys only after reading it.
        TlsBytes message = {24, 0, 0, 1, uint8_t(requestUpdate ? 1 : 0)};
        return s.Send(TlsPeerRecord{22, message}) && s.UpdateServerKeys();
    };
}

TlsPeerStep Chunked(int32_t size, int32_t pauseMs) {
    return [size, pauseMs](TlsPeerSession& s) {
        s.SetChunking(size, pauseMs);
        return true;
    };
}

TlsPeerStep ExpectData(TlsBytes data, std::vector<size_t> recordSizes) {
    return [data, recordSizes](TlsPeerSession& s) {
        TlsBytes got;
        std::vector<size_t> sizes;
        while (got.size() < data.size()) {
            uint8_t type = 0;
            TlsBytes content;
            if (!s.Receive(TlsEpoch::kApplication, &type, &content, kScriptTimeoutMs)) return false;
            if (type != 23)
                return s.Fail("expected application data, got type " + std::to_string(type));
            sizes.push_back(content.size());
            PutBytes(&got, content);
        }
        // The last record may run past the expected length; the comparison then fails, as the
        // surplus is kept in `got`.
        if (got != data) return s.Fail("the client sent other data");
        if (!recordSizes.empty() && sizes != recordSizes) {
            std::string seen;
            for (size_t n : sizes)
                seen += std::to_string(n) + " ";
            return s.Fail("record sizes: " + seen);
        }
        return true;
    };
}

TlsPeerStep ExpectKeyUpdate(uint8_t request) {
    return [request](TlsPeerSession& s) {
        uint8_t type = 0;
        TlsBytes content;
        if (!s.Receive(TlsEpoch::kApplication, &type, &content, kScriptTimeoutMs)) return false;
        // Compares the whole content, so a KeyUpdate sharing its record with another message
        // fails.
        if (type != 22 || content != TlsBytes{24, 0, 0, 1, request})
            return s.Fail("expected a KeyUpdate");
        return s.UpdateClientKeys();
    };
}

TlsPeerStep ExpectCloseNotify() {
    return [](TlsPeerSession& s) {
        uint8_t type = 0;
        TlsBytes content;
        if (!s.Receive(TlsEpoch::kApplication, &type, &content, kScriptTimeoutMs)) return false;
        // Level 1 (warning), description 0 (close_notify).
        if (type != 21 || content != TlsBytes{1, 0}) return s.Fail("expected close_notify");
        return true;
    };
}

TlsPeerStep ExpectRaw(TlsBytes bytes) {
    return [bytes](TlsPeerSession& s) {
        TlsBytes got;
        if (!s.ReadExact(bytes.size(), &got, kScriptTimeoutMs)) return false;
        return got == bytes || s.Fail("the client sent other bytes");
    };
}

TlsPeerStep ExpectEndOfStream() {
    return [](TlsPeerSession& s) { return s.WaitEndOfStream(kScriptTimeoutMs); };
}

// Replies once, in a single record, after at least `count` bytes came. A last record is echoed
// whole: Echo(5) answers a 7-byte record with 7 bytes.
TlsPeerStep Echo(size_t count) {
    return [count](TlsPeerSession& s) {
        TlsBytes got;
        while (got.size() < count) {
            uint8_t type = 0;
            TlsBytes content;
            if (!s.Receive(TlsEpoch::kApplication, &type, &content, kScriptTimeoutMs)) return false;
            if (type != 23) return s.Fail("expected application data to echo");
            PutBytes(&got, content);
        }
        return s.Send(TlsPeerRecord{23, got});
    };
}

TlsPeerStep Pause(int32_t ms) {
    return [ms](TlsPeerSession&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    };
}

TlsPeerStep Close(bool reset) {
    return [reset](TlsPeerSession& s) {
        s.Close(reset);
        return true;
    };
}

} // namespace TlsPeer

} // namespace ztest
