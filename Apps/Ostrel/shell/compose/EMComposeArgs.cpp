/*
 * Turns the page's argument JSON into a compose record: the scalar fields first, then the files
 * named in the one string "attachmentPaths". That string is cut into pieces, and each piece must
 * pass the authorisation check before its file is opened, hashed and encoded. All files share one
 * block of kPieceBytes, so a file's raw bytes are never held whole; the record gets their Base64
 * text and digest. The first file that fails ends the parse.
 */
#include "EMComposeArgs.h"

#include "EMBridge.h"
#include "EMCompose.h"
#include "ZAscii.h"
#include "ZBase64.h"
#include "ZBytes.h"
#include "ZFile.h"
#include "ZJson.h"
#include "ZPath.h"
#include "ZSecureZero.h"
#include "ZSha256.h"
#include "ZSysMemory.h"

#include <cstring>

namespace {

struct MimeEntry {
    const char* extension;
    const char* mimeType;
};

// The lookup takes the first row that matches, so the order of the rows decides for a name that
// holds two known extensions: "a.png.zip" gives "image/png".
const MimeEntry kMimeTypes[] = {
    {".png", "image/png"},          {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},        {".gif", "image/gif"},
    {".webp", "image/webp"},        {".pdf", "application/pdf"},
    {".txt", "text/plain"},         {".log", "text/plain"},
    {".md", "text/plain"},          {".csv", "text/csv"},
    {".json", "application/json"},  {".zip", "application/zip"},
    {".doc", "application/msword"}, {".xls", "application/vnd.ms-excel"},
};

// Pairs a JSON key with a member pointer, so that one loop fills every string field; a further
// string argument needs only a row in kStringKeys.
struct StringKey {
    const char* key;
    ZString EMCompose::*field;
};

const StringKey kStringKeys[] = {
    {"draftId", &EMCompose::draftId},
    {"accountId", &EMCompose::accountId},
    {"toList", &EMCompose::toList},
    {"ccList", &EMCompose::ccList},
    {"bccList", &EMCompose::bccList},
    {"subject", &EMCompose::subject},
    {"htmlBody", &EMCompose::htmlBody},
    {"textBody", &EMCompose::textBody},
    {"inReplyTo", &EMCompose::inReplyTo},
    {"references", &EMCompose::references},
    {"threadId", &EMCompose::threadId},
    {"signatureId", &EMCompose::signatureId},
    {"stationeryId", &EMCompose::stationeryId},
    {"meetingTitle", &EMCompose::meetingTitle},
    {"meetingLocation", &EMCompose::meetingLocation},
};

void ReadScalars(const char* json, EMCompose* c) {
    for (const StringKey& k : kStringKeys)
        ZJsonGetString(c->*k.field, json, k.key);
    // The last argument is the value for a missing key: 3 here, 0 or false for the rest.
    c->priority = int32_t(ZJsonGetInt(json, "priority", 3));
    c->requestReceipt = ZJsonGetBool(json, "requestReceipt", false);
    c->separateSend = ZJsonGetBool(json, "separateSend", false);
    c->scheduledSendSec = ZJsonGetInt(json, "scheduledSendSec", 0);
    c->attachMeetingIcs = ZJsonGetBool(json, "attachMeetingIcs", false);
    c->meetingStartSec = ZJsonGetInt(json, "meetingStartSec", 0);
    c->meetingEndSec = ZJsonGetInt(json, "meetingEndSec", 0);
}

// Returns false in every case, so a caller can report and leave in one statement. An empty name
// leaves the fixed text alone.
bool Fail(ZString* error, const char* text, const ZString& name) {
    if (error != nullptr) {
        error->AssignCString(text);
        error->Append(name);
    }
    return false;
}

// Bytes read at a time: a multiple of 3, so the pieces' Base64 texts join
// into the text of the whole; small enough to stay in the cache between the
// read, the hash and the encoder.
constexpr int32_t kPieceBytes = 3 * 65536;

// Hashes the file's first `size` bytes and writes their Base64 into
// base64 (sized for them) piece by piece: only the encoded text is new
// memory. False when the file ends early or a read fails.
bool HashAndEncode(ZFile& file, uint64_t size, uint8_t* piece, char* base64, uint8_t digest[32]) {
    ZSha256 sha;
    ZSha256::Init(&sha);
    for (uint64_t done = 0; done < size;) {
        // Compared in 64 bits and narrowed only when below kPieceBytes, so the cast cannot
        // overflow. A file of 200000 bytes is read as 196608 and then 3392.
        int32_t want = size - done < uint64_t(kPieceBytes) ? int32_t(size - done) : kPieceBytes;
        // A short read must fail: the text buffer was sized for the whole file, and its tail would
        // stay unwritten.
        if (file.ReadInto(piece, want) != want) return false;
        ZSha256::Update(&sha, piece, want);
        // Every piece but the last is full, so done is a multiple of 3 and the offset is exact:
        // the second piece starts at 196608 / 3 * 4 = 262144. Padding can only come at the end.
        ZBase64Encode(piece, want, base64 + done / 3 * 4);
        done += uint64_t(want);
    }
    ZSha256::Final(&sha);
    // Must stay between Final and the wipe, which clears the state it copies from.
    memcpy(digest, sha.state, 32);
    ZSecureZero(&sha, sizeof(sha));
    return true;
}

// Reads one authorised file into the next attachment slot; piece is the
// caller's kPieceBytes block.
bool AttachFile(const ZString& path, EMCompose* c, uint8_t* piece, ZString* error) {
    ZString name;
    ZPath::BaseName(name, path);
    // Comes before the file is touched, and the refusal leaves out the name, so the page learns
    // nothing about a path it may not use.
    if (!EMBridge::IsAuthorizedAttachmentPath(path.CStr()))
        return Fail(error, "未授权的附件路径 (必须通过文件选择器添加)", ZString());
    ZFile file;
    if (!file.OpenRead(path.CStr())) return Fail(error, "无法读取附件文件: ", name);
    uint64_t size = file.Size();
    // Checked before the buffer is made. It also bounds the length cast below: 52428800 bytes give
    // 69905068 characters, well within int32_t.
    if (size > uint64_t(EMBridge::kMaxAttachmentBytes))
        return Fail(error, "附件超过 50 MB 大小限制: ", name);
    ZString base64;
    char* text = nullptr;
    // An empty file leaves text null. HashAndEncode then runs no loop turn and never writes
    // through it, and the attachment gets empty data and the digest of no bytes.
    if (size > 0) {
        int64_t length = ZBase64EncodedLength(int64_t(size));
        text = base64.ResizeBuffer(int32_t(length));
        if (!text) return Fail(error, "读取附件内容失败: ", name);
        ZSysAdviseLargePages(text, uint64_t(length)); // tens of MB written once, end to end
    }
    uint8_t digest[32];
    if (!HashAndEncode(file, size, piece, text, digest))
        return Fail(error, "读取附件内容失败: ", name);
    // The slot is taken only after the last step that can fail, so the count never covers a
    // half-filled attachment. The caller must have checked that a slot is free.
    EMAttachment& a = c->attachments[c->attachmentCount++];
    a.fileName = name;
    a.mimeType.AssignCString(EMBridge::MimeTypeForFileName(name.CStr()));
    a.sizeBytes = size;
    char hex[64];
    ZAscii::HexEncode(digest, 32, hex);
    // The length is passed because the buffer holds just the 64 digits, with no room for a closing
    // NUL.
    a.sha256 = ZString::FromData(hex, 64);
    a.localPath = path;
    // Cast to an rvalue so that the string can be moved; the text may be tens of MB long.
    a.dataBase64 = static_cast<ZString&&>(base64);
    return true;
}

// Splits at ',' unless the whole piece is itself an authorised path (a
// picked file whose name holds a comma).
int32_t CollectPieces(const ZString& list, ZString* pieces, int32_t capacity) {
    int32_t count = 0;
    int32_t start = 0;
    // With "a|b" (length 3) start goes 0, 2, 4, and 4 ends the loop; "<=" also lets an empty last
    // piece through, which is then dropped.
    while (start <= list.Length() && count < capacity) {
        int32_t bar = list.FindCharFrom('|', start);
        int32_t end = bar < 0 ? list.Length() : bar;
        ZString piece = ZString::FromData(list.CStr() + start, end - start);
        piece.Trim();
        // The whole piece is tried before its commas count. For "/x/a.txt,/x/b.txt|/x/c,d.pdf",
        // with the three files authorised, the first piece is split in two and the second stays
        // whole.
        if (!piece.IsEmpty() && EMBridge::IsAuthorizedAttachmentPath(piece.CStr())) {
            pieces[count++] = piece;
        } else {
            for (int32_t from = 0; from <= piece.Length() && count < capacity;) {
                int32_t comma = piece.FindCharFrom(',', from);
                int32_t stop = comma < 0 ? piece.Length() : comma;
                ZString part = ZString::FromData(piece.CStr() + from, stop - from);
                part.Trim();
                // Parts are not checked here; AttachFile refuses an unauthorised one, which makes
                // the whole parse fail.
                if (!part.IsEmpty()) pieces[count++] = part;
                from = stop + 1;
            }
        }
        start = end + 1;
    }
    return count;
}

} // namespace

// A null name counts as empty and gets the general type. The result points to a literal, so the
// caller never frees it.
const char* EMBridge::MimeTypeForFileName(const char* fileName) {
    ZString lower = ZString::FromCString(fileName != nullptr ? fileName : "");
    lower.MakeLower();
    for (const MimeEntry& e : kMimeTypes) {
        if (lower.Find(e.extension) >= 0) return e.mimeType;
    }
    return "application/octet-stream";
}

bool EMBridge::ParseComposeArgs(const char* json, EMCompose* compose, ZString* error) {
    if (error != nullptr) error->Clear();
    if (json == nullptr) json = "";
    ReadScalars(json, compose);
    ZString list;
    ZJsonGetString(list, json, "attachmentPaths");
    if (list.IsEmpty()) return true;
    ZString pieces[kEMMaxAttachments];
    int32_t count = CollectPieces(list, pieces, kEMMaxAttachments);
    ZBytes piece;
    if (count > 0 && !piece.Alloc(kPieceBytes)) return Fail(error, "读取附件内容失败: ", ZString());
    // The second bound counts the record's own attachments, as AttachFile takes the next slot
    // unchecked.
    for (int32_t i = 0; i < count && compose->attachmentCount < kEMMaxAttachments; ++i) {
        if (!AttachFile(pieces[i], compose, piece.WritableData(), error)) return false;
    }
    return true;
}
