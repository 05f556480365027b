// One line of "mail_index.jsonl": a JSON object of the members of
// EMIndexMembers.h, written in their order without blanks and ended by a
// line feed. The reader accepts any strict JSON object (members in any
// order, the first of duplicate members counts, unknown members skipped)
// and walks it once.
#pragma once

#include <cstdint>

#include "EMIndexMembers.h"
#include "EMJsonScan.h"
#include "EMMessage.h"
#include "EMTextSink.h"
#include "ZString.h"
#include "ZStringArena.h"

// Appends the line of one message; false when memory failed.
bool EMAppendIndexLine(EMTextSink& sink, const EMMessage& message);

class EMIndexLineReader {
public:
    enum Result : int32_t {
        kKept,     // the record holds the message
        kDropped,  // a JSON object, but without id or account, or of a demo message
        kDemoMail, // mail of a demo account, never read back: the record holds its id only
        kInvalid,  // not a JSON object: the file is damaged
    };

    // textBytes: the size of the text to be read, which sizes the slabs the
    // kept records' texts are cut from.
    explicit EMIndexLineReader(uint64_t textBytes);
    ~EMIndexLineReader();
    EMIndexLineReader(const EMIndexLineReader&) = delete;
    EMIndexLineReader& operator=(const EMIndexLineReader&) = delete;

    // Fills `record`, a default record, from the line (no terminator). After
    // kDropped, kDemoMail or kInvalid the caller resets the record.
    Result Read(const char* line, int32_t length, EMMessage* record);
    // The same for a line whose end is not known yet: reads the object at
    // `text` when it is written exactly as the store writes it (no blanks
    // anywhere) and ends the line, followed by a line feed or by `end`.
    // Then *length is the line's length and *result what Read gives for
    // it; otherwise false, with the record in an unknown state (the caller
    // starts it afresh and reads the line with Read). A line that reads this
    // way can hold no line break, so its end is the first one after it.
    bool ReadAsWritten(const char* text, const char* end, EMMessage* record, int32_t* length,
                       Result* result);
    // After kKept: the line is byte for byte what EMAppendIndexLine writes
    // for the record (all members in order, no blanks, shortest escapes and
    // numbers, no default filled in).
    bool LineIsCanonical() const { return m_canonical; }
    // After kKept: the line held the member (at the position of
    // EMIndexMembers.h), whatever its value.
    bool LineHas(int32_t member) const { return (m_seen >> member & 1) != 0; }

private:
    // Recent values of one member by a hash of their bytes; an equal text
    // shares the block (senders, recipients and folders repeat a lot).
    struct TextCache {
        static constexpr int32_t kSlots = 64;
        ZString slots[kSlots];
    };
    bool ReadMembers(EMJsonCursor& c, EMMessage* record);
    int32_t ReadName(EMJsonCursor& c, int32_t expected);
    // Blanks are allowed but are not how the store writes a line.
    void SkipSpace(EMJsonCursor& c) {
        if (c.p < c.end && (*c.p == ' ' || *c.p == '\t' || *c.p == '\n' || *c.p == '\r')) {
            m_canonical = false;
            EMJsonSkipSpace(c);
        }
    }
    void StartLine();
    Result Finish(EMMessage* record);
    void ApplyDefaults(EMMessage* record);
    bool ReadMember(EMJsonCursor& c, int32_t member, EMMessage* record);
    bool ReadText(EMJsonCursor& c, int32_t member, EMMessage* record);
    bool Decode(const char* body, int32_t length, int32_t* offset);
    void Share(int32_t member, const char* text, int32_t length, bool decoded, ZString& out);
    void Hold(int32_t member, int32_t slot, const char* text, int32_t length, bool decoded);
    void StoreTexts(EMMessage* record);
    bool SetAccount(int32_t member, const char* text, int32_t length, bool decoded,
                    EMMessage* record);

    // A text of the line that needs a block of its own: the line's texts get
    // theirs once the line has read whole and its record is kept.
    struct HeldText {
        int32_t member;
        int32_t slot;   // the cache slot it goes into, -1 for none
        int32_t offset; // in the scratch when decoded, else from the line's text
        int32_t length;
        const char* text; // null when decoded
    };

    ZStringArena m_arena;
    TextCache m_caches[kEMIndexMemberCount]; // one per member; only shared members use theirs
    HeldText m_held[kEMIndexMemberCount];
    int32_t m_heldCount = 0;
    char* m_scratch = nullptr; // the line's decoded strings that held escapes
    int32_t m_scratchSize = 0;
    int32_t m_scratchUsed = 0;
    bool m_accountFound = false;
    bool m_demoAccount = false;
    bool m_canonical = false;
    uint64_t m_seen = 0; // one bit per member the line held
    int32_t m_lastAccount = 0;
};
