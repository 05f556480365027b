// .eml import of arbitrary files over a temporary store root: each import
// stores one whole message (record, message file that reads back, index
// line) or nothing at all (no record, no file, no id spent).
#include "EMMimeReader.h"
#include "EMStore.h"
#include "EMStoreBlock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail() {
    __builtin_trap();
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A root in memory where there is one, so that the store's flushed writes
// stay cheap; removed at exit.
std::string g_root;

void RemoveRoot() {
    if (g_root.empty()) return;
    std::string command = "rm -rf '" + g_root + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", g_root.c_str());
}

void Setup() {
    if (!g_root.empty()) return;
    std::string tmpl =
        Exists("/dev/shm") ? "/dev/shm/ostrel-import-XXXXXX" : "/tmp/ostrel-import-XXXXXX";
    if (!mkdtemp(tmpl.data())) Fail();
    g_root = tmpl;
    atexit(RemoveRoot);
    if (!EMStore::Init(g_root.c_str())) Fail();
    EMAccount* a = EMStore::AppendAccount();
    a->id = ZString::FromCString("acc-1");
    a->email = ZString::FromCString("me@x.test");
    EMContact* c = EMStore::AppendContact(); // sender flags get looked up
    c->id = ZString::FromCString("ct-1000");
    c->email = ZString::FromCString("a@x.test");
    c->isBlacklisted = true;
    EMRule* r = EMStore::AppendRule(); // and rules run
    r->id = ZString::FromCString("rule-1000");
    r->name = ZString::FromCString("any");
    r->condField = ZString::FromCString("SUBJECT");
    r->condValue = ZString::FromCString("a");
    r->actionMoveFolder = ZString::FromCString("ARCHIVE");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    std::string input = g_root + "/input.eml";
    FILE* f = fopen(input.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) Fail();

    EMStoreBlock& s = EMStoreState();
    int32_t count = s.messages.count;
    int32_t seq = s.nextSeq;
    std::string file = g_root + "/eml/msg-" + std::to_string(seq + 1) + ".eml";
    EMMessage out;
    ZString error;
    bool ok = EMStore::ImportEmlToFolder(input.c_str(), nullptr, nullptr, &out, &error);
    if (!ok) {
        if (error.IsEmpty() || s.messages.count != count || s.nextSeq != seq || Exists(file))
            Fail();
        return 0;
    }
    if (s.messages.count != count + 1 || !Exists(file)) Fail();
    const EMMessage& stored = s.messages.items[count];
    if (!stored.id.Equals(out.id) || !stored.bodyLoaded) Fail();
    EMMessage again;
    ZString readError;
    if (!EMMime::ReadEmlFile(file.c_str(), &again, &readError)) Fail(); // the file reads back

    // Back to an empty table for the next input.
    EMStore::RemoveMessageFile(stored);
    EMStore::RemoveMessageAt(count);
    return 0;
}
