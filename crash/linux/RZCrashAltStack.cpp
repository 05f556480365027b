// Signal stacks: a handler must still run after a thread has used up its own
// stack, so every thread the reporter knows gets an alternate one.
#include "RZCrashOs.h"
#include "RZCrashPlatform.h"

#include <csignal>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t kMinStack = 64 * 1024;

// Kept in the mapping itself, above the stack.
struct Record {
    void* mapping;
    size_t mappingSize;
    void* stack;
    stack_t previous; // what the thread had before, restored when it ends
};

pthread_key_t gKey;
pthread_once_t gKeyOnce = PTHREAD_ONCE_INIT;

size_t PageSize() {
    long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? size_t(page) : 4096;
}

// 64 KiB for the handler plus what the kernel needs for the signal frame.
size_t StackSize(size_t page) {
    long frame = sysconf(_SC_SIGSTKSZ);
    size_t size = kMinStack + (frame > 0 ? size_t(frame) : 0);
    return (size + page - 1) / page * page;
}

// Guard page, stack, record page: an overrun of the stack faults on the
// guard instead of writing over other memory.
Record* SetUp() {
    stack_t current;
    if (sigaltstack(nullptr, &current) != 0) return nullptr;
    if (!(current.ss_flags & SS_DISABLE) && current.ss_size >= kMinStack) return nullptr;
    size_t page = PageSize(), size = StackSize(page), total = page + size + page;
    void* mapping = mmap(nullptr, total, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    char* base = static_cast<char*>(mapping);
    mprotect(base, page, PROT_NONE);
    auto* record = reinterpret_cast<Record*>(base + page + size);
    *record = Record{mapping, total, base + page, current};
    stack_t ss{};
    ss.ss_sp = record->stack;
    ss.ss_size = size;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(mapping, total);
        return nullptr;
    }
    return record;
}

// At thread end: gives the thread back its previous stack and frees ours,
// unless something else has replaced ours meanwhile (then it may be in use
// or already freed, and is left alone).
void TearDown(void* p) {
    Record record = *static_cast<Record*>(p);
    stack_t current;
    if (sigaltstack(nullptr, &current) != 0 || current.ss_sp != record.stack ||
        (current.ss_flags & SS_ONSTACK))
        return;
    stack_t restore = record.previous;
    if (restore.ss_flags & SS_DISABLE) restore = stack_t{nullptr, SS_DISABLE, 0};
    sigaltstack(&restore, nullptr);
    munmap(record.mapping, record.mappingSize);
}

void CreateKey() {
    pthread_key_create(&gKey, TearDown);
}

} // namespace

void RZCrashSetUpMainSignalStack() {
    pthread_once(&gKeyOnce, CreateKey);
    SetUp(); // the main thread keeps it for the life of the process
}

void RZCrashOsThreadStart() {
    if (!gRZCrash.installed.load(std::memory_order_acquire)) return;
    pthread_once(&gKeyOnce, CreateKey);
    if (Record* record = SetUp()) pthread_setspecific(gKey, record);
}
