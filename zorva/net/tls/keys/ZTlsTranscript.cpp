/*
 * Runs one SHA-256 or SHA-384 hash over data fed in pieces. Init zeroes the object and starts the
 * context that the length selects, and Update feeds that same context. Digest ends the run, so
 * another hash needs a fresh Init.
 */
#include "ZTlsTranscript.h"

#include "ZSecureZero.h"

#include <cstring>

void ZTlsTranscript::Init(ZTlsTranscript* transcript, int32_t hashLength) {
    if (!transcript) return;
    memset(transcript, 0, sizeof *transcript);
    transcript->hashLength = hashLength;
    // Any length but 48 starts SHA-256, so a bad length goes unnoticed until Digest returns false.
    if (hashLength == 48)
        ZSha512::InitSha384(&transcript->sha384);
    else
        ZSha256::Init(&transcript->sha256);
}

void ZTlsTranscript::Update(ZTlsTranscript* transcript, const void* data, int32_t length) {
    if (!transcript || !data || length <= 0) return;
    if (transcript->hashLength == 48)
        ZSha512::Update(&transcript->sha384, data, length);
    else
        ZSha256::Update(&transcript->sha256, data, length);
}

bool ZTlsTranscript::Digest(ZTlsTranscript* transcript, uint8_t* out) {
    if (!transcript || !out) return false;
    bool ok = true;
    if (transcript->hashLength == 48) {
        ZSha512::Final(&transcript->sha384);
        ZSha512::GetDigest(&transcript->sha384, out, 48);
    } else if (transcript->hashLength == 32) {
        ZSha256::Final(&transcript->sha256);
        memcpy(out, transcript->sha256.state, 32);
    } else {
        ok = false;
    }
    // Runs on failure too. It also zeroes hashLength, so a second Digest without Init returns
    // false.
    Wipe(transcript);
    return ok;
}

void ZTlsTranscript::Wipe(ZTlsTranscript* transcript) {
    if (transcript) ZSecureZero(transcript, sizeof *transcript);
}
