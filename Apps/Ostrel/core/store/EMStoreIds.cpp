// Record ids: the one counter behind every new id, the demo and built-in
// id tests, and the file names made from ids.
#include "EMDemoValues.h"
#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreIo.h"
#include "EMStoreTables.h"
#include "ZPath.h"
#include "ZSysFile.h"

#include <cstring>

namespace {

constexpr int32_t kMaxSafeIdBytes = 96;

bool StartsWith(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool IsOneOf(const char* id, const char* const* names, int count) {
    if (!id) return false;
    for (int i = 0; i < count; i++)
        if (strcmp(id, names[i]) == 0) return true;
    return false;
}

bool IsFileIdByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

void SecretFile(ZString& out, const char* id, const char* suffix) {
    ZString name;
    EMStore::SafeIdForFile(name, id, "default");
    name.AppendCString(suffix);
    ZPath::Join(out, EMStoreState().secretsDir, name);
}

bool IsFile(const ZString& path) {
    ZFileStat st;
    return !path.IsEmpty() && ZSysStat(path.CStr(), &st) && st.isFile;
}

// A message or secret file of this id already exists (left by a record the
// store no longer holds, in eml/ or kept aside in recovered/): the id would
// take it over, so it is not used.
bool HasLeftoverFile(const ZString& id, const char* prefix) {
    if (!prefix) return false;
    const EMStoreBlock& s = EMStoreState();
    ZString path;
    if (strcmp(prefix, "acc") == 0 && !s.secretsDir.IsEmpty()) {
        EMStore::SecretPath(path, id.CStr());
        return IsFile(path);
    }
    if (strcmp(prefix, "msg") != 0 || s.emlDir.IsEmpty()) return false;
    EMStore::MessageFilePath(path, id.CStr());
    if (IsFile(path)) return true;
    ZString name, recovered;
    ZPath::BaseName(name, path);
    ZPath::Join(recovered, s.dataRoot, ZString::FromCString(kEMRecoveredFolder));
    ZPath::Join(path, recovered, name);
    return IsFile(path);
}

// The number of a "msg-<n>" id (1 to 10 digits, below 2^31), or 0.
int64_t MessageIdNumber(const ZString& id) {
    const char* p = id.CStr();
    if (id.Length() < 5 || id.Length() > 14 || memcmp(p, "msg-", 4) != 0) return 0;
    int64_t n = 0;
    for (p += 4; *p; p++) {
        if (*p < '0' || *p > '9') return 0;
        n = n * 10 + (*p - '0');
    }
    return n < 2147483647 ? n : 0;
}

} // namespace

// The walk waits on each id's text, which lies apart from its record: the
// text a few records ahead is fetched early.
constexpr int32_t kIdsAhead = 16;

void EMRaiseSeqPastMessageIds() {
    EMStoreBlock& s = EMStoreState();
    for (int32_t i = 0; i < s.messages.count; i++) {
        if (i + kIdsAhead < s.messages.count)
            __builtin_prefetch(s.messages.items[i + kIdsAhead].id.Header());
        int64_t n = MessageIdNumber(s.messages.items[i].id);
        if (n > s.nextSeq) s.nextSeq = int32_t(n);
    }
}

namespace EMStore {

void NewId(ZString& out, const char* prefix) {
    int32_t& seq = EMStoreState().nextSeq;
    do {
        if (seq < 2147483647) seq++;
        ZString::Format(out, "%s-%d", prefix ? prefix : "", seq);
    } while (seq < 2147483647 && HasLeftoverFile(out, prefix));
}

bool IsDemoRecordId(const char* id) {
    static const char* const kDemoFolders[] = {"fld-arch", "fld-finance", "fld-security"};
    if (!id) return false;
    size_t n = strlen(id);
    if (IsOneOf(id, kDemoFolders, 3)) return true;
    if ((StartsWith(id, "ct-") || StartsWith(id, "ev-")) && n <= 4) return true;
    return StartsWith(id, "rule-") && n <= 6;
}

bool IsDemoMessageId(const char* id) {
    return id && StartsWith(id, "msg-100") && strlen(id) <= 8;
}

bool IsDemoAccountId(const char* id) {
    return IsOneOf(id, kEMDemoAccountIds,
                   int(sizeof kEMDemoAccountIds / sizeof kEMDemoAccountIds[0]));
}

bool IsBuiltInSignatureId(const char* id) {
    static const char* const kBuiltIn[] = {"sig-work", "sig-compact", "sig-en"};
    return IsOneOf(id, kBuiltIn, 3);
}

void SafeIdForFile(ZString& out, const char* id, const char* fallback) {
    char safe[kMaxSafeIdBytes];
    int32_t n = 0;
    for (const char* p = id ? id : ""; *p && n < kMaxSafeIdBytes; p++)
        if (IsFileIdByte(*p)) safe[n++] = *p;
    if (n == 0)
        out = ZString::FromCString(fallback);
    else
        out = ZString::FromData(safe, n);
}

bool IsFileSafeId(const char* id, int32_t length) {
    if (!id || length < 1 || length > kMaxSafeIdBytes) return false;
    for (int32_t i = 0; i < length; i++)
        if (!IsFileIdByte(id[i])) return false;
    return true;
}

void SecretPath(ZString& out, const char* id) {
    SecretFile(out, id, ".sec");
}

void ProxySecretPath(ZString& out, const char* id) {
    SecretFile(out, id, ".proxy.sec");
}

} // namespace EMStore
