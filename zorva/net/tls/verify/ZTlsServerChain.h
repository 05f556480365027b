// The certificates of a server's Certificate message, leaf first, in arrays
// sized to the list. The number sent is not bounded, the bytes are: above
// kMaxListBytes only the leaf is kept and the list is marked overlong,
// which no chain check accepts (the path built has its own bound).
#pragma once

#include <cstdint>

class ZTlsServerChain {
public:
    static constexpr int32_t kMaxListBytes = 128 * 1024;

    ZTlsServerChain() = default;
    ~ZTlsServerChain();
    ZTlsServerChain(const ZTlsServerChain&) = delete;
    ZTlsServerChain& operator=(const ZTlsServerChain&) = delete;

    // A TLS 1.3 Certificate body: context, list, entries with extensions.
    // False when it is malformed, empty or memory runs out.
    bool Read13(const uint8_t* body, int32_t length);
    // A TLS 1.2 Certificate body: the list framing the body exactly.
    bool Read12(const uint8_t* body, int32_t length);

    const uint8_t* const* Certs() const { return m_certs; }
    const int32_t* Lengths() const { return m_lengths; }
    int32_t Count() const { return m_count; }
    bool Overlong() const { return m_overlong; }

private:
    // Room for `count` certificates (1 when overlong); false without memory.
    bool Reserve(int32_t count, int32_t listBytes);
    static bool Add(const uint8_t* cert, int32_t length, void* self, int32_t offset);

    const uint8_t** m_certs = nullptr;
    int32_t* m_lengths = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    bool m_overlong = false;
};
