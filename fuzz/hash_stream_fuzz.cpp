// Streaming hashes, HMAC and the Keccak sponge fed in arbitrary pieces must
// equal their one-shot forms. The first bytes of the input pick the piece
// sizes; the rest is the message.
#include "ZCpu.h"
#include "ZHmac.h"
#include "ZKeccak.h"
#include "ZSha256.h"
#include "ZSha512.h"

#include <cstdlib>
#include <cstring>

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Setting the low bit keeps each size between 1 and 255. A size of 0 would leave the loops
    // below standing still.
    uint8_t pieceA = static_cast<uint8_t>(data[0] | 1), pieceB = static_cast<uint8_t>(data[1] | 1);
    uint8_t squeeze = static_cast<uint8_t>(data[2] | 1);
    ZCpu::SetTestMask((data[3] & 1) ? ZCpu::kAllFeatures : 0);
    const uint8_t* msg = data + 4;
    int32_t n = static_cast<int32_t>(size - 4);

    ZSha256 s256;
    ZSha256::Init(&s256);
    ZSha512 s512;
    ZSha512::InitSha384(&s512);
    ZKeccak k;
    ZKeccak::Init(&k, ZKeccak::kShake128);
    ZHmac hmac;
    // The key is the start of the message itself. Up to 70 bytes passes SHA-256's 64-byte block,
    // so both padded keys and keys that HMAC hashes first occur; 130 does the same for the
    // 128-byte block of SHA-512.
    ZHmac::Init(&hmac, ZHashType::Sha256, msg, n < 70 ? n : 70);
    ZHmac512 hmac512;
    ZHmac512::Init(&hmac512, ZHashType::Sha512, msg, n < 130 ? n : 130);
    // Pieces alternate and the last is clipped: sizes 3 and 5 cut 10 bytes into 3, 5 and 2. An
    // empty message skips the loop, so Final then runs with no Update before it.
    for (int32_t at = 0, i = 0; at < n; ++i) {
        int32_t piece = (i & 1) ? pieceB : pieceA;
        if (piece > n - at) piece = n - at;
        ZSha256::Update(&s256, msg + at, piece);
        ZSha512::Update(&s512, msg + at, piece);
        ZKeccak::Absorb(&k, msg + at, piece);
        ZHmac::Update(&hmac, msg + at, piece);
        ZHmac512::Update(&hmac512, msg + at, piece);
        at += piece;
    }

    uint8_t a[64], b[64];
    ZSha256::Final(&s256);
    ZSha256::Hash(msg, n, a);
    // The state is compared directly, so Final must leave it in the byte order of the digest.
    Check(memcmp(a, s256.state, 32) == 0);

    uint64_t words[6];
    ZSha384::Hash(msg, n, words);
    ZSha512::Final(&s512);
    Check(memcmp(words, s512.state, 48) == 0);

    uint8_t streamed[600], whole[600];
    // 600 bytes cross SHAKE128's 168-byte rate at 168, 336 and 504, so output has to carry on
    // correctly over several permutations.
    for (int32_t at = 0; at < 600; at += squeeze)
        ZKeccak::Squeeze(&k, streamed + at, 600 - at < squeeze ? 600 - at : squeeze);
    ZKeccak::Sponge(168, 0x1f, msg, static_cast<size_t>(n), whole, 600);
    Check(memcmp(streamed, whole, 600) == 0);

    ZHmac::FinalSha256(&hmac, a);
    ZHmac::Sha256(msg, n < 70 ? n : 70, msg, n, b);
    Check(memcmp(a, b, 32) == 0);
    // 55 bytes is the longest message that fits one 64-byte block with its padding: 55 + 1 + 8 =
    // 64. The buffer a still holds the streamed tag from above.
    if (n <= 55) {
        ZHmacKey key;
        ZHmacKey::Set(&key, ZHashType::Sha256, msg, n < 70 ? n : 70);
        ZHmacKey::MacShort(&key, msg, n, b);
        Check(memcmp(a, b, 32) == 0);
    }
    ZHmac512::FinalSha512(&hmac512, a);
    ZHmac512Key key512;
    ZHmac512Key::Set(&key512, ZHashType::Sha512, msg, n < 130 ? n : 130);
    // Restarts the finished object from a prepared key, so leftovers of the first run would show
    // up as a different tag.
    ZHmac512::StartWithKey(&hmac512, &key512);
    ZHmac512::Update(&hmac512, msg, n);
    ZHmac512::FinalSha512(&hmac512, b);
    Check(memcmp(a, b, 64) == 0);
    ZCpu::SetTestMask(0);
    return 0;
}
