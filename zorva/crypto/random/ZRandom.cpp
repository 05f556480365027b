/*
 * Fills buffers with random bytes and withholds output that looks stuck. Fill passes the system
 * generator to FillWith, which draws, tests with IsStuck and wipes the buffer on failure.
 */
#include "ZRandom.h"

#include "ZSecureZero.h"
#include "ZSysRandom.h"

namespace {

constexpr int32_t kMaxFill = 1 << 30;
constexpr int32_t kStuckMinimum = 32;

} // namespace

namespace ZRandom {

// Short buffers are not judged, since equal bytes can occur there by chance; one byte always
// equals itself.
bool IsStuck(const void* buffer, int32_t length) {
    if (buffer == nullptr || length < kStuckMinimum) return false;
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    uint8_t diff = 0;
    for (int32_t i = 1; i < length; ++i)
        diff |= static_cast<uint8_t>(p[i] ^ p[0]);
    return diff == 0;
}

bool FillWith(Generator draw, void* buffer, int32_t length) {
    if (buffer == nullptr || length < 1 || length > kMaxFill) return false;
    // A generator that fails on the first draw is not asked again; only stuck output earns the
    // second.
    if (draw(buffer, length)) {
        if (!IsStuck(buffer, length)) return true;
        // One more draw after stuck output, and no third.
        if (draw(buffer, length) && !IsStuck(buffer, length)) return true;
    }
    ZSecureZero(buffer, static_cast<uint64_t>(length));
    return false;
}

bool Fill(void* buffer, int32_t length) {
    return FillWith(ZSysRandomBytes, buffer, length);
}

} // namespace ZRandom
