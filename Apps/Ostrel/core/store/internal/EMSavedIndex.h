// What the last index save (or the load of a file written exactly that
// way) left on disk: the file itself, kept open, and for each of its lines
// the values it was written from and its length. The texts are held as
// shared references: a string that is shared is never changed in place, so
// a message whose text members still point at the same blocks, and whose
// numbers and flags are equal, has exactly the bytes of that line. A save
// then copies such lines from the kept file instead of writing them again.
#pragma once

#include <cstdint>

#include "EMMessage.h"
#include "ZFile.h"
#include "ZString.h"

// The text members of an index line (the others are numbers and flags).
inline constexpr int32_t kEMSavedTexts = 20;

// The numbers and flags of a line, packed without loss.
inline constexpr int32_t kEMSavedWords = 6;
struct EMSavedNumbers {
    uint64_t words[kEMSavedWords] = {};
    bool operator==(const EMSavedNumbers&) const = default;
};

struct EMSavedLine {
    EMSavedLine() = default;
    EMSavedLine(const EMMessage& m, uint64_t length); // the line written from m

    ZString texts[kEMSavedTexts];
    EMSavedNumbers numbers;
    uint64_t length = 0; // with its line feed
};

class EMSavedIndex {
public:
    EMSavedIndex() = default;
    ~EMSavedIndex() { Reset(); }
    EMSavedIndex(const EMSavedIndex&) = delete;
    EMSavedIndex& operator=(const EMSavedIndex&) = delete;

    // Forgets every line and closes the file.
    void Reset();
    bool IsUsable() const { return m_file.IsOpen(); }
    ZFile& File() { return m_file; }
    int32_t Count() const { return m_count; }
    // Line i of the reserved room (built on first use).
    EMSavedLine& Line(int32_t i) {
        if (i >= m_built) Build(i + 1);
        return m_lines[i];
    }
    // Room for n lines, keeping the first Count(); false without memory.
    // The room is built only as lines are used, so a generous guess costs
    // address space, not memory.
    bool Reserve(int32_t n);
    // Lines from n on are dropped (their texts released); n <= Count().
    void Truncate(int32_t n);
    // Count() becomes n (n <= the reserved room); lines past the old count
    // must be filled by the caller.
    void SetCount(int32_t n) { m_count = n; }

    static EMSavedNumbers NumbersOf(const EMMessage& m);
    // The line was written from exactly this message's values.
    static bool Holds(const EMSavedLine& line, const EMMessage& m);
    // Line i of the reserved room becomes the one written from m (built
    // straight from m when it is the first line not built yet).
    void Set(int32_t i, const EMMessage& m, uint64_t length);

private:
    void Build(int32_t upTo);

    ZFile m_file;
    EMSavedLine* m_lines = nullptr;
    int32_t m_count = 0;
    int32_t m_built = 0; // lines [0, m_built) are built, the rest raw
    int32_t m_capacity = 0;
};
