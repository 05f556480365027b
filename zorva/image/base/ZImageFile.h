// ZImageFile: the base of the image file classes. An object parses one file
// of its format from bytes into a structure of its own, writes it back,
// names its format and describes its header fields; each class adds its own
// decode operations. The base keeps the loaded flag and the last error.
//
// Parse contract of every class: it starts from the empty state, copies what
// it keeps (the input stays the caller's), refuses input over 1 GiB with
// code 6, and on failure resets again and records the error. One object is
// used by one thread at a time.
#pragma once

#include "ZBytes.h"
#include "ZString.h"

#include <cstdint>

struct ZVarMap;

// Error codes shared by the whole family.
enum ZImageError : int32_t {
    kZImageOk = 0,
    kZImageNotLoaded = 1,    // a decode operation on an object that is not loaded
    kZImageNoData = 2,       // nothing to read
    kZImageTooShort = 3,     // too short for the format's fixed parts
    kZImageWrongFormat = 4,  // signature mismatch, or null / empty input
    kZImageDamaged = 5,      // truncated, checksum mismatch, part missing or misplaced
    kZImageLimit = 6,        // limit exceeded, or an unsupported / invalid value
    kZImageNoMemory = 7,     // an allocation failed
    kZImageInvalidInput = 8, // empty path; PNG: missing decompressed data
};

// Inputs above this size are refused by every format.
constexpr uint32_t kZImageMaxFileBytes = 0x40000000;

class ZImageFile {
public:
    ZImageFile(const ZImageFile&) = delete;
    ZImageFile& operator=(const ZImageFile&) = delete;
    virtual ~ZImageFile() = default;

    // Through LoadBuffer, so an override of it applies.
    virtual bool Load(const ZBytes& bytes) { return LoadBuffer(bytes); }
    // Reads the whole file, then Parse.
    virtual bool LoadFile(const char* path);
    virtual bool Parse(const uint8_t* data, int32_t length) = 0;
    // Checks the buffer, then Parse.
    virtual bool LoadBuffer(const ZBytes& bytes);
    // Serialize, written through an atomic replace of the file. Never
    // touches the error fields.
    virtual bool SaveFile(const char* path);
    // Empty on failure or when not loaded.
    virtual ZBytes Serialize() = 0;
    // Checks the buffer, then SniffBytes; never touches the error fields.
    virtual bool Sniff(const ZBytes& bytes);
    virtual bool SniffBytes(const uint8_t* data, int32_t length) = 0;
    virtual const char* FormatName() = 0;
    virtual const char* MimeType() = 0;
    // A new map owned by the caller, or null when memory fails.
    virtual ZVarMap* Describe() = 0;

    bool IsLoaded() const { return m_loaded; }
    int32_t ErrorCode() const { return m_errorCode; }
    const ZString& ErrorText() const { return m_errorText; }

    void ClearError();
    // A null text stores "".
    void SetError(int32_t code, const char* text);

protected:
    ZImageFile() = default;
    void SetLoaded(bool loaded) { m_loaded = loaded; }
    // Not loaded, no error: the start of every load and parse.
    void ResetBase();

private:
    bool m_loaded = false;
    int32_t m_errorCode = kZImageOk;
    ZString m_errorText;
};
