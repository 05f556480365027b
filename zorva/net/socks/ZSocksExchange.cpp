// The handshakes over a ZSocksIo, each step checked against the deadline.
#include "ZNetError.h"
#include "ZSecureZero.h"
#include "ZSocksHandshake.h"

namespace {

// Runs the client side of a SOCKS4 or SOCKS5 handshake over the callbacks of a ZSocksIo,
// alternating complete writes with reads of an exact length. Because kZSocksOk is 0, a step's
// result can be tested directly in an if, and the first nonzero outcome is handed up and ends the
// handshake. The steps share the one deadline in io, so time spent on a slow reply is lost to the
// steps after it. Reads never ask for more than the reply holds, so after success the next byte in
// the stream belongs to the tunnelled connection.
ZSocksOutcome WriteAll(ZSocksIo* io, const uint8_t* data, int32_t length) {
    if (io->deadline.Passed()) return kZSocksTimedOut;
    return io->write(io->context, data, length) == length ? kZSocksOk : kZSocksFailed;
}

// Loops because one read may return fewer bytes than asked; the deadline is asked again before
// each read, so a proxy sending single bytes cannot extend it.
ZSocksOutcome ReadExactly(ZSocksIo* io, uint8_t* buffer, int32_t length) {
    int32_t got = 0;
    while (got < length) {
        uint32_t left = 0;
        if (!io->deadline.NextWait(&left)) return kZSocksTimedOut;
        int32_t n = io->read(io->context, buffer + got, length - got, left);
        if (n == kZNetErrTimedOut) return kZSocksTimedOut;
        // An end of stream (0) before the full length counts as a failure, like a negative error.
        if (n <= 0) return kZSocksFailed;
        got += n;
    }
    return kZSocksOk;
}

// The bound address and port of a SOCKS5 reply, read and dropped.
ZSocksOutcome SkipBoundAddress(ZSocksIo* io, uint8_t type) {
    uint8_t piece[256];
    int32_t length;
    if (type == 0x01) {
        length = 4;
    } else if (type == 0x04) {
        length = 16;
    } else if (type == 0x03) {
        if (ZSocksOutcome r = ReadExactly(io, piece, 1)) return r;
        // A name reply carries its length in one leading byte, 0 to 255.
        length = piece[0];
    } else {
        return kZSocksFailed;
    }
    // A name of 255 bytes and the port are more than one piece.
    for (int32_t left = length + 2; left > 0;) {
        // The 2 added above is the port. With a 255-byte name, 257 bytes are left, dropped as 256
        // and then 1.
        int32_t n = left < int32_t(sizeof piece) ? left : int32_t(sizeof piece);
        if (ZSocksOutcome r = ReadExactly(io, piece, n)) return r;
        left -= n;
    }
    return kZSocksOk;
}

ZSocksOutcome Login(ZSocksIo* io, const ZSocks5Login& login) {
    uint8_t request[kZSocks5MaxLogin];
    int32_t length = ZSocks5BuildLogin(request, login.username, login.password);
    if (length == 0) return kZSocksFailed;
    ZSocksOutcome sent = WriteAll(io, request, length);
    // Wiped before the outcome is looked at, so a failed write leaves no password on the stack
    // either.
    ZSecureZero(request, sizeof request);
    if (sent) return sent;
    uint8_t reply[2];
    if (ZSocksOutcome r = ReadExactly(io, reply, 2)) return r;
    return reply[0] == 0x01 && reply[1] == 0x00 ? kZSocksOk : kZSocksFailed;
}

} // namespace

ZSocksOutcome ZSocks4Exchange(ZSocksIo* io, const uint8_t* request, int32_t length) {
    if (ZSocksOutcome r = WriteAll(io, request, length)) return r;
    uint8_t reply[8];
    if (ZSocksOutcome r = ReadExactly(io, reply, 8)) return r;
    return reply[0] == 0x00 && reply[1] == 0x5A ? kZSocksOk : kZSocksFailed;
}

ZSocksOutcome ZSocks5Exchange(ZSocksIo* io, const ZSocks5Login& login, const uint8_t* connect,
                              int32_t connectLength) {
    bool offer = ZSocks5OffersLogin(login);
    static const uint8_t kPlain[] = {0x05, 0x01, 0x00};
    static const uint8_t kWithLogin[] = {0x05, 0x02, 0x00, 0x02};
    ZSocksOutcome r = offer ? WriteAll(io, kWithLogin, 4) : WriteAll(io, kPlain, 3);
    if (r) return r;
    uint8_t reply[4];
    if ((r = ReadExactly(io, reply, 2))) return r;
    if (reply[0] != 0x05) return kZSocksFailed;
    // A proxy that picks the login without having been offered it falls through to the failure
    // below; method 0 goes straight on to the connect request.
    if (reply[1] == 0x02 && offer) {
        if ((r = Login(io, login))) return r;
    } else if (reply[1] != 0x00) {
        return kZSocksFailed;
    }
    if ((r = WriteAll(io, connect, connectLength))) return r;
    // Only the fixed head is read here, since its fourth byte, the address type, decides how much
    // follows.
    if ((r = ReadExactly(io, reply, 4))) return r;
    if (reply[0] != 0x05 || reply[1] != 0x00) return kZSocksFailed;
    return SkipBoundAddress(io, reply[3]);
}
