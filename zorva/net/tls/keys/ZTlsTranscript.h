// The running hash of handshake messages: a SHA-256 and a SHA-384 context,
// of which the hash length picks one. The handshake keeps the messages
// themselves and, wherever a transcript hash is needed, feeds them in
// protocol order into a fresh transcript and takes its digest.
#pragma once

#include "ZSha256.h"
#include "ZSha512.h"

#include <cstdint>

struct ZTlsTranscript {
    ZSha256 sha256;
    ZSha512 sha384;
    int32_t hashLength; // 32 or 48; anything else makes Digest fail

    static void Init(ZTlsTranscript* transcript, int32_t hashLength);
    // Null data or a length <= 0 is ignored.
    static void Update(ZTlsTranscript* transcript, const void* data, int32_t length);
    // Finishes the context and writes hash-length bytes (SHA-384 words
    // big-endian), then wipes the contexts. False for a hash length other than
    // 32 or 48 or a null output.
    static bool Digest(ZTlsTranscript* transcript, uint8_t* out);
    static void Wipe(ZTlsTranscript* transcript);
};
