// A byte string that holds a secret while a SASL message is put together:
// its text is zeroed when it goes out of scope, whatever path returns.
#pragma once

#include <cstdint>

#include "ZString.h"

class ZSASLSecret {
public:
    ZSASLSecret() = default;
    ~ZSASLSecret() { m_text.SecureClear(); }
    ZSASLSecret(const ZSASLSecret&) = delete;
    ZSASLSecret& operator=(const ZSASLSecret&) = delete;

    // A null text adds nothing.
    void Add(const char* text);
    void AddData(const void* data, int32_t length);
    void AddByte(uint8_t byte);
    // base64 of the bytes held (standard alphabet, padded); empty when
    // nothing is held or memory failed.
    ZString ToBase64() const;

    const char* Data() const { return m_text.CStr(); }
    int32_t Length() const { return m_text.Length(); }
    bool Failed() const { return m_failed; }

private:
    ZString m_text;
    bool m_failed = false;
};

// base64 of length bytes into a fresh string; empty for none or on failure.
ZString ZSASLBase64(const void* data, int32_t length);
