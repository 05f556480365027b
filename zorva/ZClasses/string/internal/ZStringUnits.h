// The block bookkeeping of ZString (bytes) and ZWString (16-bit units),
// written once over the unit type. Each operation works on the holder's
// text pointer, which always points just past a block header (the shared
// empty's included), and keeps the rules both classes document: a shared
// block is never written, failures leave the text as it was unless stated.
#pragma once

#include "ZStringBlock.h"

#include <cstdint>
#include <cstring>

template <class Unit>
struct ZStringUnits {
    static constexpr int32_t kLimit = sizeof(Unit) == 1 ? ZStringMaxLength : ZWStringMaxLength;

    static Unit* TextOf(ZStringHeader* h) { return static_cast<Unit*>(ZStringTextOf(h)); }
    static ZStringHeader* NewBlock(int32_t capacity) {
        return ZStringBlockAlloc(capacity, int32_t(sizeof(Unit)), kLimit);
    }

    // A block of exactly `length` units copied from data, terminated; null on failure.
    static ZStringHeader* CopyBlock(const Unit* data, int32_t length, int32_t capacity) {
        ZStringHeader* h = NewBlock(capacity);
        if (!h) return nullptr;
        if (length > 0) memcpy(TextOf(h), data, size_t(length) * sizeof(Unit));
        h->length = length;
        TextOf(h)[length] = 0;
        return h;
    }

    // Points text at h, then releases the old block.
    static void Take(Unit*& text, ZStringHeader* h) {
        ZStringHeader* old = ZStringHeaderOf(text);
        text = TextOf(h);
        ZStringBlockRelease(old);
    }

    static bool InsideOwnBlock(const Unit* text, const Unit* p) {
        ZStringHeader* h = ZStringHeaderOf(text);
        return !ZStringIsSharedEmpty(h) && p >= text && p <= text + h->capacity;
    }

    // Replaces the text with `length` units from src (which may lie in the
    // own block); on failure the text becomes the shared empty, except that
    // a copy out of the own block keeps the old text.
    static void Assign(Unit*& text, const Unit* src, int32_t length) {
        ZStringHeader* h = ZStringHeaderOf(text);
        if (InsideOwnBlock(text, src)) {
            // Copy out before the own block can change.
            ZStringHeader* copy = CopyBlock(src, length, length);
            if (copy) Take(text, copy);
            return;
        }
        if (ZStringBlockIsUnique(h) && h->capacity >= length) {
            memcpy(text, src, size_t(length) * sizeof(Unit));
            h->length = length;
            text[length] = 0;
            return;
        }
        ZStringHeader* fresh = CopyBlock(src, length, length);
        Take(text, fresh ? fresh : ZStringEmptyHeader());
    }

    // Appends count units; the units may come from the own block. Growth by
    // half, or exactly when that fails; on failure nothing changes.
    static void Append(Unit*& text, int32_t count, const Unit* units) {
        if (count <= 0 || !units) return;
        ZStringHeader* h = ZStringHeaderOf(text);
        int32_t length = h->length;
        int64_t total = int64_t(length) + count;
        if (length < 0 || total > kLimit) return;
        if (ZStringBlockRefs(h) <= 1 && h->capacity - length >= count) {
            memmove(text + length, units, size_t(count) * sizeof(Unit));
            h->length = int32_t(total);
            text[total] = 0;
            return;
        }
        int32_t capacity = ZStringGrowCapacity(int32_t(total), kLimit);
        ZStringHeader* fresh = NewBlock(capacity);
        if (!fresh && capacity > total) fresh = NewBlock(int32_t(total));
        if (!fresh) return;
        Unit* grown = TextOf(fresh);
        memcpy(grown, text, size_t(length) * sizeof(Unit));
        memcpy(grown + length, units, size_t(count) * sizeof(Unit));
        fresh->length = int32_t(total);
        grown[total] = 0;
        Take(text, fresh); // only now: the units may have come from the old block
    }

    // A unique block with room for minCapacity units, the text kept.
    static Unit* WritableBuffer(Unit*& text, int32_t minCapacity) {
        if (minCapacity < 0 || minCapacity > kLimit) return nullptr;
        ZStringHeader* h = ZStringHeaderOf(text);
        if (ZStringBlockIsUnique(h) && h->capacity >= minCapacity) return text;
        int32_t length = h->length;
        ZStringHeader* fresh = CopyBlock(text, length, minCapacity > length ? minCapacity : length);
        if (!fresh) return nullptr;
        Take(text, fresh);
        return text;
    }

    static Unit* ResizeBuffer(Unit*& text, int32_t n) {
        if (n < 0 || (n == 0 && ZStringIsSharedEmpty(ZStringHeaderOf(text)))) return nullptr;
        Unit* p = WritableBuffer(text, n);
        if (!p) return nullptr;
        ZStringHeaderOf(text)->length = n;
        p[n] = 0;
        return p;
    }

    static bool MakeUnique(Unit*& text) {
        ZStringHeader* h = ZStringHeaderOf(text);
        if (ZStringBlockIsUnique(h)) return true;
        ZStringHeader* fresh = CopyBlock(text, h->length, h->length);
        if (!fresh) return false;
        Take(text, fresh);
        return true;
    }

    // n == -1 measures up to the first 0 unit within the capacity.
    static void CommitLength(Unit*& text, int32_t n) {
        if (ZStringIsSharedEmpty(ZStringHeaderOf(text)) || !MakeUnique(text)) return;
        ZStringHeader* h = ZStringHeaderOf(text);
        if (n == -1) {
            if constexpr (sizeof(Unit) == 1) {
                n = int32_t(strnlen(text, size_t(h->capacity)));
            } else {
                n = 0;
                while (n < h->capacity && text[n])
                    n++;
            }
        }
        if (n < 0) n = 0;
        if (n > h->capacity) n = h->capacity;
        h->length = n;
        text[n] = 0;
    }

    // Sets text to a fresh block of n units (length n, terminated); the old
    // pointer is overwritten, not released.
    static bool Alloc(Unit*& text, int32_t n) {
        ZStringHeader* h = NewBlock(n);
        if (!h) return false;
        h->length = n;
        TextOf(h)[n] = 0;
        text = TextOf(h);
        return true;
    }

    // Length n in the own block when it is unique and large enough, else in
    // a fresh one (the old text is dropped either way).
    static bool ReuseOrAlloc(Unit*& text, int32_t n) {
        if (n < 0 || n > kLimit) return false;
        ZStringHeader* h = ZStringHeaderOf(text);
        if (!(ZStringBlockIsUnique(h) && h->capacity >= n)) {
            Take(text, ZStringEmptyHeader());
            if (!Alloc(text, n)) return false;
            h = ZStringHeaderOf(text);
        }
        h->length = n;
        text[n] = 0;
        return true;
    }
};
