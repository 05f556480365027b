// The 37 members of a message index line, in the order they are written,
// with the EMMessage field each one carries. Shared by the line writer and
// the line reader so that both always agree. Members are only ever added at
// the end: a line of an earlier build lacks them and reads with defaults,
// and an earlier build skips them.
#pragma once

#include <cstdint>

#include "EMMessage.h"

enum EMIndexKind : int32_t {
    kEMIndexText,   // quoted string
    kEMIndexUInt32, // %u
    kEMIndexInt32,  // %d
    kEMIndexInt64,  // %lld
    kEMIndexUInt64, // %llu
    kEMIndexBool,   // true / false
};

// How the reader fills a string member.
enum EMIndexTextUse : int32_t {
    kEMIndexPlain,   // a string of its own
    kEMIndexShared,  // few distinct values: equal texts share one block
    kEMIndexAccount, // shares the block of the stored account's id
};

struct EMIndexMember {
    const char* name;
    int32_t nameLength;
    EMIndexKind kind;
    EMIndexTextUse use;
    ZString EMMessage::*text = nullptr;
    uint32_t EMMessage::*u32 = nullptr;
    int32_t EMMessage::*i32 = nullptr;
    int64_t EMMessage::*i64 = nullptr;
    uint64_t EMMessage::*u64 = nullptr;
    bool EMMessage::*flag = nullptr;
};

inline constexpr int32_t kEMIndexMemberCount = 37;
extern const EMIndexMember kEMIndexMembers[kEMIndexMemberCount];

// Positions of the members whose reading needs more than the table says.
enum : int32_t {
    kEMIndexId = 0,
    kEMIndexAccountId = 1,
    kEMIndexAttachmentCount = 31,
    kEMIndexReadReceiptSent = 36,
};
