// How many records of each kind the store holds. Reaching a limit is an
// error the adding operation reports to its caller; nothing is dropped
// silently. The trace log instead drops its oldest entry.
#pragma once

#include <cstdint>

inline constexpr int32_t kEMMaxAccounts = 32;
inline constexpr int32_t kEMMaxFolders = 512;
inline constexpr int32_t kEMMaxTags = 256;
inline constexpr int32_t kEMMaxMessages = 50000;
inline constexpr int32_t kEMMaxRules = 512;
inline constexpr int32_t kEMMaxSignatures = 128;
inline constexpr int32_t kEMMaxContacts = 10000;
inline constexpr int32_t kEMMaxEvents = 5000;
inline constexpr int32_t kEMMaxProtoTraces = 128;

// The id counter never starts below this; the first new id ends in 2001.
inline constexpr int32_t kEMFirstSeq = 2000;
