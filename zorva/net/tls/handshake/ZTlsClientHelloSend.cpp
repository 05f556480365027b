// The first flight: client key material and the ClientHello, with a
// resumption ticket offered when the cache holds one for these settings.
#include "ZNistCurve.h"
#include "ZSecureZero.h"
#include "ZSha256.h"
#include "ZSysClock.h"
#include "ZSysRandom.h"
#include "ZTcpStream.h"
#include "ZTls13.h"
#include "ZTlsClientHello13.h"
#include "ZTlsConnection.h"
#include "ZTlsHybrid.h"
#include "ZTlsTicketCache.h"
#include "ZTlsTranscript.h"
#include "ZTlsTypes.h"
#include "ZTlsWrite.h"

#include <cstring>
#include <utility>

namespace {

// Room for the whole ALPN extension. "h2" and "http/1.1" take 4 + 2 + 3 + 9 = 18 bytes.
constexpr int32_t kAlpnArea = 64;
// Shared by ALPN, status_request and the ticket's extensions; each writer gets only what the ones
// before it left.
constexpr int32_t kExtraArea = 4416;
constexpr int32_t kPskBinderModes = 1; // psk_dhe_ke

// 0 < k < n, the order of P-256, without branching on the scalar's bytes;
// the ClientHello computes the public point once, later.
bool P256ScalarInRange(const uint8_t k[32]) {
    static const uint8_t kOrder[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17, 0x9E, 0x84,
                                       0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
    // Subtracts the order from k, starting at the last byte. A borrow left at the end means k < n,
    // and `any` rules out zero: k = n ends with borrow 0, k = 0 with borrow 1 but `any` 0, so both
    // are refused, while k = 1 passes.
    uint32_t borrow = 0, any = 0;
    for (int32_t i = 31; i >= 0; i--) {
        uint32_t difference = uint32_t(k[i]) - kOrder[i] - borrow;
        borrow = (difference >> 8) & 1;
        any |= k[i];
    }
    return (borrow & uint32_t(any != 0)) != 0;
}

} // namespace

bool ZTlsConnection::GenerateKeys13() {
    // Forgets a retry request from an earlier handshake on this connection.
    m_retrySuite = m_retryGroup = 0;
    bool ok = DrawRandom(m_x25519Private, 32);
    bool p256 = false;
    // A random value is out of range only when its first 32 bits are all ones, about once in 2^32
    // draws, so eight tries are plenty. A failed draw uses up a try too.
    for (int32_t draw = 0; ok && !p256 && draw < 8; draw++)
        p256 = DrawRandom(m_p256Private, 32) && P256ScalarInRange(m_p256Private);
    return ok && p256 && DrawRandom(m_clientRandom, 32);
}

// ALPN (when it fits its area) and status_request; -1 when the area overflows.
int32_t ZTlsConnection::WriteHelloExtensions(uint8_t* extra) const {
    int32_t length = 0;
    if (m_alpnCount > 0) {
        const char* names[kMaxAlpn];
        int32_t lengths[kMaxAlpn];
        for (int32_t i = 0; i < m_alpnCount; i++) {
            names[i] = m_alpn[i].CStr();
            lengths[i] = m_alpn[i].Length();
        }
        int32_t n = ZTlsWriteAlpnExtension(names, lengths, m_alpnCount, extra, kAlpnArea);
        // An ALPN list that doesn't fit is left out and the hello goes on without it; only a
        // status_request that fails to fit ends the build.
        length = n > 0 ? n : 0;
    }
    int32_t n = ZTlsWriteStatusRequestExtension(extra + length, kExtraArea - length);
    return n > 0 ? length + n : -1;
}

// Appends psk_key_exchange_modes and pre_shared_key for a cached ticket;
// returns the bytes added (0 when none is offered) and where the binder
// list starts within them.
int32_t ZTlsConnection::OfferTicket(uint8_t* at, int32_t room, int32_t* binderAt) {
    // Reset before any return, because BuildClientHello13 reads m_pskOffered to decide whether a
    // binder has to be filled.
    m_pskOffered = 0;
    m_pskLength = 0;
    // A resumed handshake brings no server Certificate, so there would be nothing to check against
    // pinned keys or for a stapled status.
    if (!m_pinnedKeys.IsEmpty() || verifyStatus || !ticketCache) return 0;
    ZTlsTicketEntry entry;
    entry.Clear();
    uint64_t now = ZSysMonotonicMs();
    int32_t added = 0;
    if (ticketCache->Take(m_peerName.CStr(), m_peerPort, now, m_ticketBinding, &entry) &&
        (entry.pskLength == 32 || entry.pskLength == 48) && entry.ticket.Size() > 0) {
        const uint8_t mode = kPskBinderModes;
        int32_t modes = ZTlsWritePskModesExtension(&mode, 1, at, room);
        const uint8_t* identity = entry.ticket.Data();
        int32_t identityLength = entry.ticket.Size();
        // The ticket's age in milliseconds plus ageAdd, modulo 2^32, as TLS 1.3 sends it. Stored
        // at 1000, now 6000 and ageAdd 0xFFFFFFFF give 4999.
        uint32_t age = uint32_t(now - entry.storedMs + entry.ageAdd);
        int32_t offset = 0;
        int32_t psk = modes < 0 ? -1
                                : ZTlsWritePreSharedKeyExtension(&identity, &identityLength, &age,
                                                                 1, entry.pskLength, at + modes,
                                                                 room - modes, &offset);
        if (psk > 0) {
            // The binder list's length sits two bytes before the first binder.
            *binderAt = modes + offset - 2;
            // Counted only when both extensions were written. If the second doesn't fit, 0 is
            // returned and the modes already written lie past the used length, so they are not
            // sent.
            added = modes + psk;
            m_pskOffered = 1;
            m_pskLength = entry.pskLength;
            memcpy(m_offeredPsk, entry.psk, size_t(entry.pskLength));
        }
    }
    entry.Clear();
    return added;
}

// The hybrid share from fresh seeds; any failure only drops the share.
bool ZTlsConnection::MakeHybridShare(uint8_t share[1216]) {
    m_hybridShareGenerated = 0;
    m_hybridShareNegotiated = 0;
    if (!offerHybridShare) return false;
    uint8_t seeds[64];
    // The hybrid share takes the same X25519 private key as the plain x25519 share, so
    // GenerateKeys13 must have run before.
    if (DrawRandom(seeds, 64) &&
        ZTlsHybridKeyGen(m_x25519Private, seeds, seeds + 32, share, m_mlkemDecapsulationKey))
        m_hybridShareGenerated = 1;
    ZSecureZero(seeds, sizeof seeds);
    return m_hybridShareGenerated != 0;
}

bool ZTlsConnection::SendClientHello13(const char* serverName) {
    ZBytes record;
    // A short write counts as a failure, as the server would wait for the rest of the record.
    bool ok = BuildClientHello13(serverName, &record) &&
              m_stream->Write(record.Data(), record.Size()) == record.Size();
    record.Clear();
    return ok;
}

bool ZTlsConnection::BuildClientHello13(const char* serverName, ZBytes* out) {
    uint8_t extra[kExtraArea];
    int32_t extraLength = WriteHelloExtensions(extra);
    if (extraLength < 0) return false;
    int32_t binderAt = 0;
    // Marks where the ticket's extensions start in `extra`, to find them again in the message,
    // which ends with `extra`. With pskAt 27, extraLength 227 and a message of 1800 bytes they
    // start at 1800 - 200 = 1600, and binderAt counts from there.
    int32_t pskAt = extraLength;
    extraLength += OfferTicket(extra + extraLength, kExtraArea - extraLength, &binderAt);
    uint8_t share[kZTlsHybridClientShare];
    bool hybrid = MakeHybridShare(share);

    // 5 bytes for the record header and extraLength + 3072 for the message, the room the builder
    // is promised to need at most.
    ZBytes record = ZBytes::WithSize(extraLength + 3077, false);
    if (record.IsNull()) return false;
    uint8_t* message = record.WritableData() + 5;
    int32_t length = ZTlsBuildClientHello13(m_x25519Private, m_p256Private, m_clientRandom, message,
                                            extraLength + 3072, serverName, extra, extraLength,
                                            m_suites, m_suiteCount, hybrid ? share : nullptr);
    bool ok = length > 0;
    // The pre_shared_key extension is always the last one.
    if (ok && m_pskOffered)
        ok = ZTlsFillBinder(nullptr, 0, message, length - (extraLength - pskAt) + binderAt,
                            m_offeredPsk, m_pskLength);
    if (ok) {
        // One record is enough: the message has at most 4416 + 3072 = 7488 bytes, below the record
        // limit of 16384. The length is big-endian, so 1800 is sent as 7, 8.
        uint8_t* header = record.WritableData();
        header[0] = ZTlsType::kHandshake;
        header[1] = 3;
        header[2] = 3;
        header[3] = uint8_t(length >> 8);
        header[4] = uint8_t(length);
        // Kept without the record header, as the transcript hashes handshake messages only, and
        // taken after the binder is filled so that it matches the bytes sent.
        m_clientHello = ZBytes::FromData(message, uint32_t(length));
        ok = m_clientHello.Size() == length && record.Resize(length + 5);
    }
    if (ok) *out = std::move(record);
    ZSecureZero(share, sizeof share);
    return ok;
}

bool ZTlsConnection::DrawRandom(uint8_t* out, int32_t length) {
    if (!m_fixedRandom) return ZSysRandomBytes(out, length);
    // SHA-256 of the fixed seed and a counter, block after block.
    uint8_t input[36], block[32];
    memcpy(input, m_fixedRandomSeed, 32);
    for (int32_t at = 0; at < length; at += 32) {
        // The counter runs on across calls, so no two draws repeat a block, and the order of draws
        // decides the keys. After FixRandom the X25519 key uses counter 0, the first P-256 try 1
        // and, if that is in range, the client random 2 and the hybrid seeds 3 and 4.
        uint32_t counter = m_fixedRandomCounter++;
        memcpy(input + 32, &counter, 4);
        ZSha256::Hash(input, sizeof input, block);
        memcpy(out + at, block, size_t(length - at < 32 ? length - at : 32));
    }
    ZSecureZero(block, sizeof block);
    return true;
}
