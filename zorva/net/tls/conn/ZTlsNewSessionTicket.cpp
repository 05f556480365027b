// Tickets received after the handshake go to the connection's ticket cache,
// bound to the settings the server was verified under.
#include "ZSecureZero.h"
#include "ZSysClock.h"
#include "ZTls13.h"
#include "ZTlsConnection.h"
#include "ZTlsRead.h"
#include "ZTlsTicketCache.h"
#include "ZTlsTypes.h"

// Derives a resumption key from a NewSessionTicket message and stores it with the ticket in
// ticketCache, returning silently on bad input because a lost ticket costs no more than a later
// resumption.
void ZTlsConnection::HandleNewSessionTicket(const uint8_t* message, int32_t length) {
    if (!ticketCache || !m_resumptionValid || !message || length < 4 ||
        message[0] != ZTlsType::kNewSessionTicket)
        return;
    // The length is a 24-bit big-endian number: bytes 0, 1, 2 give 258. It must fit in what
    // follows the four header bytes.
    int32_t bodyLength = (message[1] << 16) | (message[2] << 8) | message[3];
    if (bodyLength == 0 || bodyLength > length - 4) return;
    ZTlsNewSessionTicket ticket;
    if (!ZTlsParseNewSessionTicket(message + 4, bodyLength, &ticket)) return;

    uint8_t psk[48];
    bool derived =
        m_hashLength == 48
            ? ZTls13::TicketPsk384(m_resumptionMaster, ticket.nonce, ticket.nonceLength, psk)
            : ZTls13::TicketPsk256(m_resumptionMaster, ticket.nonce, ticket.nonceLength, psk);
    if (derived &&
        ticketCache->Store(m_peerName.CStr(), m_peerPort, ticket.ticket, ticket.ticketLength, psk,
                           m_hashLength, m_suite, ticket.lifetime, ticket.ageAdd, ZSysMonotonicMs(),
                           m_ticketBinding))
        m_ticketStored = 1;
    // Reached whether or not deriving and storing worked, so no copy of the key stays on the
    // stack.
    ZSecureZero(psk, sizeof psk);
}
