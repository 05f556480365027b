// How much the store holds. Reaching a record limit is an error the adding
// operation reports to its caller; nothing is dropped silently. The trace
// log instead drops its oldest entry.
#pragma once

#include <cstdint>

inline constexpr int32_t kEMMaxAccounts = 32;
inline constexpr int32_t kEMMaxFolders = 512;
inline constexpr int32_t kEMMaxTags = 256;
inline constexpr int32_t kEMMaxMessages = 50000;
inline constexpr int32_t kEMMaxRules = 512;
inline constexpr int32_t kEMMaxSignatures = 128;
inline constexpr int32_t kEMMaxContacts = 10000;
// New contacts one vCard import adds; the same file imported again adds
// the next ones.
inline constexpr int32_t kEMMaxContactsPerImport = 256;
inline constexpr int32_t kEMMaxEvents = 5000;
inline constexpr int32_t kEMMaxProtoTraces = 128;

// The id counter never starts below this; the first new id ends in 2001.
inline constexpr int32_t kEMFirstSeq = 2000;

// The largest files the store reads at start: a larger one is set aside as
// damaged. A save that would write a larger one fails with an error and
// leaves the last saved file as it was.
inline constexpr uint64_t kEMMaxSettingsBytes = 64ull << 20; // "ostrel_settings.json"
inline constexpr uint64_t kEMMaxIndexBytes = 512ull << 20;   // "mail_index.jsonl"

// What the files keep of a text that may come from outside (a server, a
// file, the page), in bytes, cut before a UTF-8 sequence that would not
// fit: the memory holds the whole text until the next start, the message
// file its whole header.
// Settings records: contact notes, event descriptions and attendees,
// signature HTML and an account's signature text.
inline constexpr int32_t kEMMaxNoteBytes = 64 << 10;
// Settings records: every other text (names, display names, addresses,
// titles, hosts, a rule's texts).
inline constexpr int32_t kEMMaxFieldBytes = 1 << 10;
// Index lines: the To and Cc lists.
inline constexpr int32_t kEMMaxIndexListBytes = 32 << 10;
// Index lines: every other text (sender, subject, snippet, notes, ids).
inline constexpr int32_t kEMMaxIndexTextBytes = 4 << 10;
// A contact made from a sender or recipient of mail keeps at most this much
// of the display name; a longer address is no address and makes none.
inline constexpr int32_t kEMMaxHarvestNameBytes = 256;
inline constexpr int32_t kEMMaxHarvestAddressBytes = 320;
