// Reading RFC 5322 / MIME messages into EMMessage records. The reader is
// forgiving: it never rejects a message for a MIME error, it takes what it
// can and leaves the rest empty. Only an empty input and an input without a
// single header line fail. Every scan is bounded by the given length; the
// bytes need not be NUL-terminated. No state is kept: any thread may parse.
#pragma once

#include <cstdint>

#include "EMMessage.h"
#include "ZBytes.h"
#include "ZString.h"

// One unfolded header line, name and value trimmed.
struct EMHeaderPair {
    ZString name;
    ZString value;
    bool cut = false; // the line was longer than kEMMaxHeaderLineBytes
};

// Header pairs kept for a message's own block and for each MIME entity
// (the fields the reader reads always among them, see ParseHeaders).
inline constexpr int32_t kEMMessageHeaderCapacity = 64;
inline constexpr int32_t kEMEntityHeaderCapacity = 48;
// Entities deeper than this (the message itself is depth 0) are ignored.
inline constexpr int32_t kEMMaxMimeDepth = 8;

// What the reader keeps of headers, so that one message cannot take memory
// and time out of proportion (the message file itself stays whole). One
// unfolded header line: 128 KiB, above the per-header limit mail relays
// commonly enforce (about 100 KiB), room for a To list of a few thousand
// addresses or a References list of a thousand ids. A header block: lines
// that start in its first MiB, and wherever they stand the fields the
// reader reads; rawHeaders holds that MiB.
inline constexpr int32_t kEMMaxHeaderLineBytes = 128 << 10;
inline constexpr int32_t kEMMaxHeaderBlockBytes = 1 << 20;
// Ends the subject, the sender's name and rawHeaders when they were cut,
// so the page shows them cut; a cut address list keeps its whole mailboxes
// and ends with it as a comment, "(…)", which is no address.
inline constexpr char kEMCutMark[] = "\xE2\x80\xA6"; // U+2026 HORIZONTAL ELLIPSIS

namespace EMMime {

// Fills `record` (reset first; sizeBytes is the input length). False with an
// error text for null or empty input (record untouched), an input above
// ZBytesMaxSize (untouched) or a header block without a single "name:" line.
// A UTF-8 byte-order mark before the headers is passed over.
bool ParseEml(const uint8_t* bytes, uint32_t length, EMMessage* record, ZString* error);
// The largest .eml file read: well above what mail servers take for one
// message (a sync fetches at most 64 MiB), and a bound on what one file
// can cost in memory.
inline constexpr uint64_t kEMMaxEmlFileBytes = uint64_t(256) << 20;
// The bytes of an .eml file, for ParseEml. Refused with an error text, with
// little or nothing read: an empty path ("Empty EML file path"), a file
// above kEMMaxEmlFileBytes ("EML file is larger than 256 MiB", from its
// size alone), one that is missing, empty or unreadable ("Failed to read
// EML file from disk"), and one whose first bytes (the header block's
// room and a line more) hold no header line ("No valid RFC 5322 headers
// found in EML", before the rest is read).
bool ReadEmlBytes(const char* path, ZBytes* out, ZString* error);
// ParseEml over the bytes of ReadEmlBytes.
bool ReadEmlFile(const char* path, EMMessage* record, ZString* error);

// One entity at `depth`: fills the bodies, the invitation and the
// attachments of `record`, recursing into multiparts down to depth 8.
void ParseMimePart(const uint8_t* bytes, int32_t length, EMMessage* record, int32_t depth);

// Unfolds the header block into at most `capacity` pairs and returns the
// number stored, in the order of the block. The first line of each field
// the reader reads (From, To, Cc, Bcc, Reply-To, Subject, Date, Message-ID,
// In-Reply-To, References, X-Priority, Disposition-Notification-To,
// MIME-Version, Content-Type, Content-Transfer-Encoding,
// Content-Disposition, Content-ID) is kept wherever it stands: in a full
// array it takes the place of the last pair of another field (or of one
// named again). Other lines
// are kept while there is room and start in the block's first
// kEMMaxHeaderBlockBytes; the rest are read and dropped. The block ends at an
// empty line or at the first line that is no header ("name:" with a name of
// printable bytes without spaces; a line starting with ':' is dropped, an
// mbox "From " line first of all is skipped). *headerLength becomes the
// position just after the empty line, the start of the line that is no
// header, or `length`. A line longer than kEMMaxHeaderLineBytes keeps its
// first part, ended on a whole word near the cut or else on a whole
// character, and is marked cut; one whose name runs past that is dropped.
int32_t ParseHeaders(const uint8_t* bytes, int32_t length, EMHeaderPair* pairs, int32_t capacity,
                     int32_t* headerLength);
// Value of the first pair named `name` (ASCII case ignored); empty when none.
ZString FindHeader(const EMHeaderPair* pairs, int32_t count, const char* name);
// That pair itself, or null.
const EMHeaderPair* FindHeaderPair(const EMHeaderPair* pairs, int32_t count, const char* name);

// The decoded value of parameter `name` in a header value: quoted strings
// unescaped, the RFC 2231 charset'language'text form converted to UTF-8,
// encoded words decoded. Without a plain or extended `name`, RFC 2231
// continuations ("name*0*=UTF-8''..; name*1*=..") are joined and decoded.
// Empty when absent.
ZString GetHeaderParam(const char* value, const char* name);

// Base64 or quoted-printable when `encoding` names it (anywhere, any case);
// otherwise the bytes as they are.
ZBytes DecodeTransferEncoding(const uint8_t* bytes, int32_t length, const char* encoding);

// The thread key of a subject: encoded words decoded, reply and forward
// prefixes ("Re:", "回复：", "[Ext]", ...) stripped repeatedly;
// "(No Subject)" when nothing is left.
ZString NormalizeSubject(const char* subject);

} // namespace EMMime
