// Big-endian integers of the TLS wire format, and a cursor that reads them
// from a bounded input without ever stepping past its end.
#pragma once

#include <cstdint>

inline void ZTlsPut16(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value >> 8);
    out[1] = uint8_t(value);
}
inline void ZTlsPut24(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value >> 16);
    out[1] = uint8_t(value >> 8);
    out[2] = uint8_t(value);
}
inline uint32_t ZTlsGet16(const uint8_t* in) {
    return uint32_t(in[0]) << 8 | in[1];
}
inline uint32_t ZTlsGet24(const uint8_t* in) {
    return uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
}

// Every Take fails, without moving, when fewer bytes are left than asked.
struct ZTlsCursor {
    const uint8_t* at;
    int32_t left;

    bool Take(int32_t count, const uint8_t** out) {
        if (count < 0 || count > left) return false;
        *out = at;
        at += count;
        left -= count;
        return true;
    }
    bool Skip(int32_t count) {
        const uint8_t* ignored;
        return Take(count, &ignored);
    }
    bool U8(uint32_t* out) {
        const uint8_t* p;
        if (!Take(1, &p)) return false;
        *out = p[0];
        return true;
    }
    bool U16(uint32_t* out) {
        const uint8_t* p;
        if (!Take(2, &p)) return false;
        *out = ZTlsGet16(p);
        return true;
    }
    bool U24(uint32_t* out) {
        const uint8_t* p;
        if (!Take(3, &p)) return false;
        *out = ZTlsGet24(p);
        return true;
    }
    // A block behind a length of `prefix` bytes (1, 2 or 3) as a sub-cursor.
    // On failure the length may have been consumed: callers give up then.
    bool Block(int32_t prefix, ZTlsCursor* out) {
        uint32_t length = 0;
        bool ok = prefix == 1 ? U8(&length) : prefix == 2 ? U16(&length) : U24(&length);
        const uint8_t* p;
        if (!ok || !Take(int32_t(length), &p)) return false;
        *out = ZTlsCursor{p, int32_t(length)};
        return true;
    }
};
