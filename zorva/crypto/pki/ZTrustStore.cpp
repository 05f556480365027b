/*
 * Keeps a growing array of anchor keys and, in a separate byte buffer, the name constraints of
 * those anchors that have them. PEM text flows through AddPem to AddCertificate, which stores the
 * key through Add and then appends a record tied to the key's index. VerifyChain tries the anchors
 * one by one and consults those records. Since records refer to anchors by index, anchors must not
 * be reordered or removed singly without adjusting the records.
 */
#include "ZTrustStore.h"
#include "ZAlloc.h"
#include "ZBytes.h"
#include "ZFile.h"
#include "ZPem.h"
#include "ZX509.h"
#include "ZX509Ext.h"

#include <cstring>

// Capacity starts at 16 and doubles, limited to kMaxAnchors: with 16 in use, a request for 17
// gives 32. If allocation fails the old array is untouched. Growth frees the old array, so
// pointers into `anchors` do not survive it.
bool ZTrustStore::Reserve(ZTrustStore* store, int32_t wanted) {
    if (!store) return false;
    if (store->capacity >= wanted) return true;
    if (wanted > kMaxAnchors) return false;
    int32_t grown = store->capacity == 0 ? 16 : store->capacity * 2;
    int32_t next = grown >= wanted ? (grown > kMaxAnchors ? kMaxAnchors : grown) : wanted;
    auto* array = static_cast<ZCertKey*>(ZCalloc(next, sizeof(ZCertKey)));
    if (!array) return false;
    if (store->count > 0) memcpy(array, store->anchors, sizeof(ZCertKey) * store->count);
    ZFree(store->anchors);
    store->anchors = array;
    store->capacity = next;
    return true;
}

// The key is copied after Reserve may have freed the old array, so `key` must not point into the
// store's own anchors.
bool ZTrustStore::Add(ZTrustStore* store, const ZCertKey* key) {
    if (!store || !key || store->count >= kMaxAnchors) return false;
    if (!Reserve(store, store->count + 1)) return false;
    store->anchors[store->count++] = *key;
    return true;
}

void ZTrustStore::Clear(ZTrustStore* store) {
    if (!store) return;
    ZFree(store->anchors);
    store->anchors = nullptr;
    store->count = 0;
    store->capacity = 0;
    // Records left behind would attach themselves by index to whatever anchors are added next, so
    // they go together with the keys.
    store->constraints.Clear();
}

namespace {

// Four bytes of index, one critical flag and four bytes of value length; the value follows. A
// 30-byte value takes 39 bytes, so the next record begins 39 bytes further on.
constexpr int32_t kRecordHeader = 9;

// Appends the constraints record of the anchor at `index`.
bool KeepConstraints(ZBytes* records, int32_t index, const uint8_t* value, int32_t length,
                     bool critical) {
    int32_t at = records->Size();
    // The limit is tested by subtraction because adding the three sizes could overflow.
    if (length > ZBytesMaxSize - kRecordHeader - at ||
        !records->Resize(at + kRecordHeader + length))
        return false;
    uint8_t* p = records->WritableData() + at;
    // Records follow each other without padding, so numbers are copied with memcpy instead of
    // being accessed through possibly misaligned pointers.
    memcpy(p, &index, 4);
    p[4] = critical ? 1 : 0;
    memcpy(p + 5, &length, 4);
    memcpy(p + kRecordHeader, value, size_t(length));
    return true;
}

} // namespace

bool ZTrustStore::AddCertificate(ZTrustStore* store, const uint8_t* der, int32_t length) {
    ZCertKey key;
    memset(&key, 0, sizeof key);
    if (!store || !der || length <= 0 || !ZX509::ReadPublicKey(der, length, &key)) return false;
    // Anchors are not judged otherwise, so their extensions are looked up
    // leniently, like their other data.
    ZX509Ext::Extension e;
    bool constrained = ZX509Ext::Find(der, length, ZX509Ext::kNameConstraints, 6, 8, &e);
    // Taken before Add raises the count, so it is the position the new anchor will get.
    int32_t index = store->count;
    if (!Add(store, &key)) return false;
    if (constrained &&
        !KeepConstraints(&store->constraints, index, e.value, e.valueLength, e.critical)) {
        store->count--; // an anchor without its constraints would trust too much
        return false;
    }
    return true;
}

// Walks the records from the start until the index matches. False also means that the anchor
// simply has no constraints. *value points into the store's buffer, so it must not be used after
// the store is changed or cleared.
bool ZTrustStore::AnchorConstraints(const ZTrustStore* store, int32_t index, const uint8_t** value,
                                    int32_t* length, bool* critical) {
    if (!store || !value || !length || !critical) return false;
    const uint8_t* p = store->constraints.Data();
    int32_t left = store->constraints.Size();
    while (left >= kRecordHeader) {
        int32_t recordIndex, recordLength;
        memcpy(&recordIndex, p, 4);
        memcpy(&recordLength, p + 5, 4);
        if (recordIndex == index) {
            *value = p + kRecordHeader;
            *length = recordLength;
            *critical = p[4] != 0;
            return true;
        }
        p += kRecordHeader + recordLength;
        left -= kRecordHeader + recordLength;
    }
    return false;
}

static int32_t FindText(const char* text, int32_t from, int32_t length, const char* what,
                        int32_t n) {
    for (int32_t i = from; i + n <= length; i++) {
        if (text[i] == what[0] && memcmp(text + i, what, n) == 0) return i;
    }
    return -1;
}

bool ZTrustStore::AddPem(ZTrustStore* store, const char* text, int32_t length, int32_t* added) {
    static const char kBegin[] = "-----BEGIN CERTIFICATE-----";
    static const char kEnd[] = "-----END CERTIFICATE-----";
    if (added) *added = 0;
    if (!store || !text || length <= 26) return true;
    uint8_t der[4096];
    int32_t pos = 0;
    for (;;) {
        int32_t begin = FindText(text, pos, length, kBegin, 27);
        if (begin < 0) break;
        int32_t end = FindText(text, begin, length, kEnd, 25);
        if (end < 0) break;
        // The position moves on before decoding, so a block that is skipped with `continue` cannot
        // be found again.
        pos = end + 25;
        int32_t n = ZPem::Decode(text + begin, pos - begin, "CERTIFICATE", der, sizeof der);
        ZCertKey key;
        memset(&key, 0, sizeof key);
        // Blocks that do not decode, do not fit the 4096-byte buffer or have no readable key are
        // passed over. With the key tested here, a failure of AddCertificate below points to the
        // store being unable to take more, which ends the loop.
        if (n <= 0 || !ZX509::ReadPublicKey(der, n, &key)) continue;
        if (!AddCertificate(store, der, n)) break;
        if (added) (*added)++;
    }
    return true;
}

bool ZTrustStore::AddPemFile(ZTrustStore* store, const char* path, int32_t* added) {
    if (added) *added = 0;
    if (!store || !path || !path[0]) return false;
    ZBytes data = ZFile::ReadAll(path);
    int32_t count = 0;
    if (data.Size() > 0) {
        AddPem(store, reinterpret_cast<const char*>(data.Data()), data.Size(), &count);
    }
    if (added) *added = count;
    // AddPem returns true even when it added nothing, so success is judged by the count.
    return count > 0;
}

bool ZTrustStore::VerifyChain(const ZTrustStore* store, const uint8_t* const* certs,
                              const int32_t* lengths, int32_t count, const char* host,
                              int32_t hostLength, const char* now) {
    if (!store || !certs || !lengths || !now || count <= 0 || hostLength < 0) return false;
    if (!host && hostLength > 0) return false;
    // An anchor that verifies the chain but whose constraints reject it does not settle the
    // matter; the following anchors are still tried.
    for (int32_t i = 0; i < store->count; i++) {
        if (!ZX509::VerifyChain(certs, lengths, count, &store->anchors[i], host, hostLength, now))
            continue;
        const uint8_t* value;
        int32_t valueLength;
        bool critical;
        // A trusted self-signed leaf is the anchor itself, which its own
        // constraints do not bind.
        ZCertKey leafKey;
        memset(&leafKey, 0, sizeof leafKey);
        bool itself = count == 1 && ZX509::ReadPublicKey(certs[0], lengths[0], &leafKey) &&
                      ZCertKey::Same(&leafKey, &store->anchors[i]);
        // The order matters: `value` and its companions are set only once AnchorConstraints has
        // returned true, and only then does the last test read them.
        if (itself || !AnchorConstraints(store, i, &value, &valueLength, &critical) ||
            ZX509::PathNameConstraintsHold(certs, lengths, count, value, valueLength, critical))
            return true;
    }
    return false;
}
