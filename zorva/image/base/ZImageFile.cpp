/*
 * Carries the shared load, sniff and save steps, leaving the format work to the virtual Parse,
 * SniffBytes and Serialize. Both loads clear the flag and error first, so a failed one leaves the
 * object not loaded even if it was loaded before. Sniffing and saving leave that state alone here.
 */
#include "ZImageFile.h"

#include "ZFile.h"
#include "ZFileSystem.h"

void ZImageFile::ClearError() {
    m_errorCode = kZImageOk;
    m_errorText.Clear();
}

void ZImageFile::SetError(int32_t code, const char* text) {
    m_errorCode = code;
    m_errorText.AssignCString(text ? text : "");
}

void ZImageFile::ResetBase() {
    m_loaded = false;
    ClearError();
}

bool ZImageFile::LoadBuffer(const ZBytes& bytes) {
    // Resets only the base fields; the format's own structure is left to Parse.
    ResetBase();
    if (bytes.Size() <= 0) {
        SetError(kZImageNoData, "buffer is empty");
        return false;
    }
    if (uint32_t(bytes.Size()) > 0x7fffffffu) {
        SetError(kZImageLimit, "buffer too large");
        return false;
    }
    return Parse(bytes.Data(), bytes.Size());
}

bool ZImageFile::LoadFile(const char* path) {
    ResetBase();
    if (!path || !*path) {
        SetError(kZImageInvalidInput, "invalid file path");
        return false;
    }
    ZBytes bytes = ZFile::ReadAll(path);
    if (bytes.Size() <= 0) {
        SetError(kZImageNoData, "file not found or empty");
        return false;
    }
    return Parse(bytes.Data(), bytes.Size());
}

bool ZImageFile::Sniff(const ZBytes& bytes) {
    if (bytes.Size() <= 0) return false;
    return SniffBytes(bytes.Data(), bytes.Size());
}

// A temporary file of a random name beside the target, so two saves never
// share one and a planted link at a fixed name is never followed.
bool ZImageFile::SaveFile(const char* path) {
    if (!path || !*path) return false;
    ZBytes bytes = Serialize();
    // An empty result stops here, before an existing file could be replaced by nothing.
    if (bytes.Size() <= 0) return false;
    return ZFileSystem::WriteAtomic(path, bytes.Data(), uint32_t(bytes.Size()), false);
}
