// The pairing after a UIDVALIDITY reset on arbitrary FETCH answers (the
// same bytes as envelopes and as header blocks): never crash; every stored
// UID and every server UID is paired at most once, never a stored message
// without a UID, and only with a server message the answer named.
#include "EMEnvelopePairing.h"
#include "EMSyncJob.h"
#include "ZArray.h"
#include "ZIMAPClient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unistd.h>

namespace {

char g_paths[2][64];

void RemoveStoredFiles() {
    for (const char* path : g_paths)
        if (*path) unlink(path);
}

// Two stored files of other header blocks, written once, removed at exit.
const char* StoredFile(int32_t which) {
    static bool written = false;
    if (!written) {
        atexit(RemoveStoredFiles);
        const char* heads[2] = {"Subject: a\r\n\r\nbody\r\n", "Subject: b\r\n\r\nbody\r\n"};
        for (int32_t k = 0; k < 2; k++) {
            snprintf(g_paths[k], sizeof g_paths[k], "/tmp/imap_envelopes_fuzz.%d.%d.eml",
                     int(getpid()), int(k));
            FILE* f = fopen(g_paths[k], "wb");
            if (f) {
                fputs(heads[k], f);
                fclose(f);
            }
        }
        written = true;
    }
    return g_paths[which];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 1 << 18) return 0;
    // The first bytes choose the stored side; the rest is the answer.
    EMKnownEnvelope stored[8];
    int32_t storedCount = data[0] % 9;
    for (int32_t i = 0; i < storedCount; i++) {
        // One may be left without a UID by an earlier reset.
        stored[i].uid = data[1] / 16 == i ? 0 : uint32_t(i + 1) * (data[1] % 3 + 1);
        stored[i].size = data[2] % 2 ? 0 : uint32_t(data[3] % 64);
        stored[i].idHash = i % 2 ? 0 : EMProtocol::MessageIdHash("<a@b>", 5);
        // One without a Message-ID: one of two header blocks, or no file
        // (then no header block proves anything).
        if (!stored[i].idHash)
            stored[i].file.AssignCString(data[1] % 5 == 4 ? "/nonexistent/fuzz.eml"
                                                          : StoredFile(i / 2 % 2));
    }
    ZIMAPClient engine;
    int32_t consumed = 0;
    const char greeting[] = "* OK ready\r\n";
    engine.OnServerData(reinterpret_cast<const uint8_t*>(greeting), int32_t(strlen(greeting)),
                        &consumed);
    ZBytes command = engine.Command("UID", "FETCH 1:* (UID RFC822.SIZE)");
    if (command.IsNull()) return 0;
    ZBytes reply = ZBytes::WithSize(int32_t(size - 4) + 32, false);
    memcpy(reply.WritableData(), data + 4, size - 4);
    const char done[] = "\r\nA001 OK done\r\n";
    memcpy(reply.WritableData() + size - 4, done, strlen(done));
    int32_t length = int32_t(size - 4 + strlen(done));
    if (engine.OnServerData(reply.Data(), length, &consumed) != ZIMAPClient::kOk) return 0;
    EMSyncState state;
    state.envelopes = stored;
    state.envelopeCount = storedCount;
    ZArray pairs = {};
    pairs.Init(4, 0);
    EMEnvelopePairing pairing;
    if (!pairing.PairByMessageId(engine, state, &pairs)) abort();
    if (pairing.WantsHeaders()) {
        int32_t next = 0;
        while (!pairing.HeaderUidSet(&next, 3).IsEmpty()) {
        }
        pairing.ReadHeaders(engine);
        if (!pairing.PairByHeaders(&pairs)) abort();
    }
    if (pairs.count % 2) abort();
    std::set<uint32_t> from, to;
    for (uint32_t i = 0; i < pairs.count; i += 2) {
        uint32_t old = static_cast<uint32_t*>(pairs.data)[i];
        uint32_t now = static_cast<uint32_t*>(pairs.data)[i + 1];
        if (!from.insert(old).second || !to.insert(now).second || now == 0 || old == 0) abort();
    }
    pairs.FreeData();
    EMProtocol::MessageIdHash(reinterpret_cast<const char*>(data), int32_t(size));
    return 0;
}
