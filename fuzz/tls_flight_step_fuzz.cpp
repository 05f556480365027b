// The client's encrypted-flight step on hostile input: after a valid
// ServerHello (fixed keys on both sides), the fuzzer's bytes are the
// plaintext of the flight, sealed under the server's handshake keys in
// records whose size the first byte picks, optionally after a
// ChangeCipherSpec and with the last record of another inner type. Bad
// input must end in a refused step, never a crash.
#include "ZFuzzTlsClient.h"
#include "ZTls13.h"

#include <cstddef>
#include <cstdint>

namespace {

// Under the client's view of the server keys; the client's own sequence
// number is left for the step to advance.
bool Seal(ZTlsConnection* c, uint64_t* sequence, uint8_t type, const uint8_t* content,
          size_t length, zfuzz::Bytes* out) {
    const ZTls13Epoch& keys = ZTlsConnectionSeam::Handshake(c);
    size_t at = out->size();
    out->resize(at + length + 64);
    int32_t sealed = 0;
    if (!c->Seal13(keys.serverKey, keys.serverIv, (*sequence)++, type, content, int32_t(length),
                   out->data() + at, &sealed))
        return false;
    out->resize(at + size_t(sealed));
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t mode = data[0];
    ZTlsConnection c(nullptr);
    if (!zfuzz::PrepareClient(&c)) __builtin_trap();
    zfuzz::Bytes extensions = zfuzz::ValidExtensions();
    zfuzz::Feed(&c,
                zfuzz::PlainRecords(
                    zfuzz::ServerHello(&c, 0x1301, extensions.data(), extensions.size()), 16384));
    if (!ZTlsConnectionSeam::ReceiveServerHello13(&c)) __builtin_trap();
    zfuzz::Bytes records;
    if (mode & 0x40) records.insert(records.end(), {20, 3, 3, 0, 1, 1});
    size_t chunk = 1 + size_t(mode & 0x3F) * 260;
    uint64_t sequence = ZTlsConnectionSeam::Handshake(&c).serverSequence;
    for (size_t at = 1; at < size; at += chunk) {
        size_t n = size - at < chunk ? size - at : chunk;
        bool last = at + n >= size;
        uint8_t type = last && (mode & 0x80) ? 23 : 22;
        if (!Seal(&c, &sequence, type, data + at, n, &records)) return 0;
    }
    zfuzz::Feed(&c, records);
    ZTlsConnectionSeam::ReceiveServerFlight13(&c);
    return 0;
}
