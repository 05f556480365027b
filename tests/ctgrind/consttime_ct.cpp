// Runs the constant-time helpers on secret inputs; memcheck fails the run if
// any branch or address depends on them.
#include "ZConstTime.h"
#include "ZCtGrind.h"
#include "ZSecureZero.h"

#include <cstdio>
#include <cstring>

int main() {
    uint8_t a[37], b[37];
    uint32_t flag = 1, index = 5, x = 3, y = 4;
    uint32_t w1[8], w2[8], out32[8];
    uint64_t s1[4], s2[4], table64[16 * 4], out64[4];
    uint32_t table32[16 * 4];
    // Equal contents give the comparisons no early difference to stop at, and 37 bytes leave a
    // tail after any whole number of 4-, 8- or 16-byte words.
    for (int i = 0; i < 37; ++i)
        a[i] = b[i] = static_cast<uint8_t>(i * 7);
    for (int i = 0; i < 8; ++i)
        w1[i] = w2[i] = static_cast<uint32_t>(i);
    for (int i = 0; i < 4; ++i)
        s1[i] = s2[i] = static_cast<uint64_t>(i);
    // Each table is 16 entries of four words, so entry 5 begins at element 20, which holds 620.
    for (int i = 0; i < 64; ++i)
        table32[i] = table64[i] = static_cast<uint32_t>(i * 31);

    // Marking comes after the filling loops, because storing known values would make the bytes
    // defined again.
    CtSecret(a, sizeof a);
    CtSecret(b, sizeof b);
    CtSecret(&flag, sizeof flag);
    CtSecret(&index, sizeof index);
    CtSecret(&x, sizeof x);
    CtSecret(&y, sizeof y);
    CtSecret(w1, sizeof w1);
    CtSecret(w2, sizeof w2);
    CtSecret(s1, sizeof s1);
    CtSecret(s2, sizeof s2);
    CtSecret(table32, sizeof table32);
    CtSecret(table64, sizeof table64);

    bool eq = ZConstTimeEqual(a, b, sizeof a);
    bool zero = ZConstTimeIsZero(a, sizeof a);
    uint32_t less = ZConstTimeLess(a, b, sizeof a);
    uint32_t e32 = ZConstTime::Eq32(x, y);
    uint8_t outb[37];
    ZConstTime::Select32(flag, out32, w1, w2, 8);
    ZConstTime::SelectBytes(flag, a, b, outb, sizeof outb);
    ZConstTime::Swap64(flag, s1, s2, 4);
    ZConstTime::Lookup32(table32, 4, index, out32);
    ZConstTime::Lookup64(table64, 4, index, out64);
    // Wiped last, since the comparisons and the byte selection above still read it.
    ZSecureZero(a, sizeof a);

    // Formatting a number branches on its value, so what is printed must be made public first; the
    // other outputs are not printed and stay marked.
    CtPublic(&eq, sizeof eq);
    CtPublic(&zero, sizeof zero);
    CtPublic(&less, sizeof less);
    CtPublic(&e32, sizeof e32);
    CtPublic(out64, sizeof out64);
    printf("%d %d %u %u %llu\n", eq, zero, less, e32, static_cast<unsigned long long>(out64[0]));
    return 0;
}
