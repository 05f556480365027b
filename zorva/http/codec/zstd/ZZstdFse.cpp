// FSE distributions and their decoding tables.
#include "ZZstdInternal.h"

// Turns symbol probabilities into tables for a finite-state decoder. ZZstdReadFseTable parses them
// from the bit cursor, leaves the cursor on a byte boundary and passes them to ZZstdBuildFseTable,
// which gives each state a symbol, a bit count and a baseline. A decoder emits the symbol, then
// adds that many bits to the baseline to get its next state. ZZstdBuildRleTable makes the
// one-state form.
bool ZZstdReadFseTable(ZZstdCursor* c, int32_t maxLog, int32_t maxSymbol, ZZstdFseTable* t) {
    int32_t log = int32_t(ZZstdReadBits(c, 4)) + 5;
    if (c->error || log > maxLog) return false;
    int16_t prob[256];
    int32_t remaining = (1 << log) + 1, threshold = 1 << log, bits = log + 1, symbol = 0;
    while (remaining > 1) {
        if (symbol > maxSymbol) return false;
        // With log 5, remaining is 33 and max is 30: low values under 30 take 5 bits, the others
        // 6. A 6-bit 62 then becomes 62 - 30 = 32. The largest result equals remaining, so the
        // subtraction below cannot take it under 1.
        int32_t max = 2 * threshold - 1 - remaining;
        int32_t low = int32_t(ZZstdPeekBits(c->data, c->remaining, c->bitOffset, bits - 1));
        int32_t count;
        if (low < max) {
            count = low;
            ZZstdReadBits(c, bits - 1);
        } else {
            count = int32_t(ZZstdReadBits(c, bits));
            if (count >= threshold) count -= max;
        }
        if (c->error) return false;
        count--; // -1: a "less than one" probability
        remaining -= count < 0 ? -count : count;
        prob[symbol++] = int16_t(count);
        if (count == 0) {
            // Zero probabilities are followed by repeat flags for more zeros.
            for (int32_t repeat = 3; repeat == 3;) {
                repeat = int32_t(ZZstdReadBits(c, 2));
                if (c->error || symbol + repeat > maxSymbol + 1) return false;
                for (int32_t i = 0; i < repeat; i++)
                    prob[symbol++] = 0;
            }
        }
        while (remaining < threshold) {
            bits--;
            threshold >>= 1;
        }
    }
    if (remaining != 1 || symbol > maxSymbol + 1) return false;
    if (c->bitOffset != 0) {
        c->data++;
        c->remaining--;
        c->bitOffset = 0;
    }
    return ZZstdBuildFseTable(prob, symbol, log, t);
}

bool ZZstdBuildFseTable(const int16_t* prob, int32_t symbols, int32_t log, ZZstdFseTable* t) {
    int32_t size = 1 << log, high = size - 1;
    uint16_t next[256];
    t->valid = false;
    for (int32_t s = 0; s < symbols; s++) {
        if (prob[s] == -1) {
            // These symbols take one slot each from the top down, and the spreading below skips
            // the slots above high.
            t->entries[high--].symbol = uint8_t(s);
            next[s] = 1;
        } else {
            next[s] = uint16_t(prob[s] < 0 ? 0 : prob[s]);
        }
    }
    // For the logs that ZZstdReadFseTable accepts the step is odd, so the walk reaches each slot
    // once and ends at 0 when the probabilities fill the table.
    int32_t step = (size >> 1) + (size >> 3) + 3, mask = size - 1, pos = 0;
    for (int32_t s = 0; s < symbols; s++) {
        for (int32_t i = 0; i < prob[s]; i++) {
            t->entries[pos].symbol = uint8_t(s);
            do {
                pos = (pos + step) & mask;
            } while (pos > high);
        }
    }
    if (pos != 0) return false;
    for (int32_t u = 0; u < size; u++) {
        ZZstdFseEntry& e = t->entries[u];
        // With log 5 and probability 3 the states 3, 4 and 5 get 4, 3 and 3 bits with baselines
        // 16, 0 and 8, together covering 0 to 31.
        uint32_t state = next[e.symbol]++;
        int32_t bits = log - ZZstdHighBit(state);
        e.bits = uint8_t(bits);
        e.baseline = uint16_t((state << bits) - uint32_t(size));
    }
    t->accuracyLog = log;
    t->valid = true;
    return true;
}

void ZZstdBuildRleTable(uint8_t symbol, ZZstdFseTable* t) {
    // No bits are read and the baseline is 0, so the state stays at 0 and the symbol repeats.
    t->entries[0] = ZZstdFseEntry{0, 0, symbol};
    t->accuracyLog = 0;
    t->valid = true;
}
