// A set of texts that gives each distinct text a dense number 0, 1, 2 ...
// in the order it was first added, so that callers keep counts and flags
// per text in plain arrays. The texts are not copied: they must stay alive
// and unchanged while the set is in use. Sized for at most `maxTexts`
// texts, and larger on request; with foldCase, texts that differ only in
// ASCII letter case are one text.
#pragma once

#include <cstdint>

class EMTextSet {
public:
    EMTextSet() = default;
    ~EMTextSet();
    EMTextSet(const EMTextSet&) = delete;
    EMTextSet& operator=(const EMTextSet&) = delete;

    // False without memory; the set is then empty and Add fails.
    bool Init(int32_t maxTexts, bool foldCase);
    // Room for at least maxTexts, the numbers kept (a copy of the table,
    // so callers grow by doubling). False without memory, before Init or
    // beyond kMaxTexts; the set is then as it was.
    bool Reserve(int32_t maxTexts);
    // The number of the text, added when new; -1 when the set is full.
    int32_t Add(const char* text, int32_t length);
    // The number of the text, or -1 when it was never added.
    int32_t Find(const char* text, int32_t length) const;
    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_max; }

    // The slot table, twice as many, stays within 32 bits.
    static constexpr int32_t kMaxTexts = 0x20000000;

private:
    struct Slot {
        uint32_t hash;
        int32_t number; // -1: free
    };
    uint32_t Hash(const char* text, int32_t length) const;
    bool Same(int32_t number, const char* text, int32_t length) const;
    uint32_t Probe(const char* text, int32_t length, uint32_t hash) const;
    void Swap(EMTextSet& other);

    Slot* m_slots = nullptr;
    uint32_t m_mask = 0;
    const char** m_texts = nullptr;
    int32_t* m_lengths = nullptr;
    int32_t m_count = 0;
    int32_t m_max = 0;
    bool m_foldCase = false;
};
