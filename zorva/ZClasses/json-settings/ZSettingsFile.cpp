/*
 * Keeps a flat list of named settings in memory and moves it to and from a JSON object on disk.
 * Load parses the file and passes each member to ApplyMember, while Save writes the entries back
 * in list order through Serialize; both use the path given to SetPath. m_entries owns the entries
 * and keeps their order, and m_index finds the same objects by key, so adding or removing must
 * update both. Setters and Remove raise m_dirty; a successful Load or Save leaves it false.
 */
#include "ZSettingsFile.h"

#include "ZAlloc.h"
#include "ZCrashHooks.h"
#include "ZFileSystem.h"
#include "ZJson.h"
#include "ZPath.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Length of a usable key, or -1 for a null, empty or too long one.
int KeyLength(const char* key, uint64_t length) {
    // The length must stay below kKeySize so that the NUL still fits in the entry's key array.
    if (!key || length == 0 || length >= ZSettingsEntry::kKeySize) return -1;
    // A NUL inside would cut the key short wherever it is used as a C string: "a\0b" would pass
    // for "a".
    if (memchr(key, 0, length)) return -1;
    return int(length);
}

int KeyLength(const char* key) {
    // strnlen stops at kKeySize, so an overlong key comes back as exactly that length and is
    // refused.
    return key ? KeyLength(key, strnlen(key, ZSettingsEntry::kKeySize)) : -1;
}

void AppendQuoted(ZString& out, const char* bytes, int32_t length) {
    ZString escaped;
    ZJsonEscapeText(escaped, ZString::FromData(bytes, length));
    out.AppendChar('"');
    out.Append(escaped);
    out.AppendChar('"');
}

void AppendNumber(ZString& out, double d) {
    ZString text;
    // Whole numbers in this range lie below 2^53 and are exact, so 3.0 is written as 3. The rest
    // get 17 digits, enough to read back the same double: 0.1 becomes 0.10000000000000001.
    if (d > -9e15 && d < 9e15 && d == std::trunc(d))
        text.Printf("%lld", static_cast<long long>(d));
    else
        text.Printf("%.17g", d);
    out.Append(text);
}

// The maker's folders get the crash reporter when their settings are opened.
bool IsMakerFolder(const ZString& name) {
    return strncmp(name.CStr(), "Brenlow", 7) == 0 || strncmp(name.CStr(), "RZ", 2) == 0;
}

} // namespace

void ZSettingsEntry::Assign(ZSettingsEntry* entry, const ZSettingsEntry* source) {
    memcpy(entry->key, source->key, kKeySize);
    entry->type = source->type;
    entry->text = source->text;
    entry->number = source->number;
    entry->flag = source->flag;
}

ZSettingsFile::ZSettingsFile() = default;

ZSettingsFile::~ZSettingsFile() {
    Clear();
    ZFree(m_entries);
}

// Deletes the entries but keeps the pointer array and its capacity for the next fill; only the
// destructor frees the array.
void ZSettingsFile::Clear() {
    for (int32_t i = 0; i < m_count; i++)
        delete m_entries[i];
    m_count = 0;
    m_index.Clear();
}

const ZSettingsEntry* ZSettingsFile::EntryAt(int32_t index) const {
    return index >= 0 && index < m_count ? m_entries[index] : nullptr;
}

// An unusable key is simply a miss, the same as one that is not there.
ZSettingsEntry* ZSettingsFile::FindEntry(const char* key) const {
    int n = KeyLength(key);
    if (n < 0) return nullptr;
    return m_index.Find(key, n, ZSettingsKeyIndex::Hash(key, n));
}

// Returns the entry for key, adding one at the end if needed, or nullptr if the key is unusable or
// there is no room. The array holds pointers, so entries stay where they are when it grows.
ZSettingsEntry* ZSettingsFile::FindOrAddEntry(const char* key) {
    if (ZSettingsEntry* found = FindEntry(key)) return found;
    int n = KeyLength(key);
    if (n < 0) return nullptr;
    // Room is made before the entry exists, and the list takes the entry only once the index has
    // accepted it. A failure at either step therefore leaves list and index in agreement.
    if (m_count == m_capacity) {
        int32_t cap = m_capacity ? m_capacity * 2 : 64;
        auto* grown =
            static_cast<ZSettingsEntry**>(ZRealloc(m_entries, sizeof(void*) * uint64_t(cap)));
        if (!grown) return nullptr;
        m_entries = grown;
        m_capacity = cap;
    }
    auto* entry = new ZSettingsEntry;
    // Copies no terminator, so this relies on a new entry's key array starting out zeroed;
    // Serialize later takes strlen of it.
    memcpy(entry->key, key, size_t(n));
    if (!m_index.Insert(entry, ZSettingsKeyIndex::Hash(key, n))) {
        delete entry;
        return nullptr;
    }
    m_entries[m_count++] = entry;
    return entry;
}

// The caller must pass a valid index. The entry leaves m_index before it is deleted, or the index
// would keep a dangling pointer. Later entries move down one place, so the order is kept: with 5
// entries, removing index 1 moves 3 pointers.
void ZSettingsFile::RemoveAt(int32_t index) {
    m_index.Remove(m_entries[index]);
    delete m_entries[index];
    memmove(m_entries + index, m_entries + index + 1, sizeof(void*) * size_t(m_count - index - 1));
    m_count--;
}

bool ZSettingsFile::Remove(const char* key) {
    ZSettingsEntry* entry = FindEntry(key);
    if (!entry) return false;
    // The index yields the entry but not its position, so the list is searched for it.
    for (int32_t i = 0; i < m_count; i++)
        if (m_entries[i] == entry) RemoveAt(i);
    m_dirty = true;
    return true;
}

void ZSettingsFile::SetPath(const ZString& path) {
    m_path = path;
    ZCrashHooks hooks = ZGetCrashHooks();
    // Nothing more to do without a path or an isInstalled hook, or when the reporter is already in
    // place.
    if (path.IsEmpty() || !hooks.isInstalled || hooks.isInstalled()) return;
    ZString workspace;
    if (hooks.selfTestWorkspace) hooks.selfTestWorkspace(workspace);
    // A self-test workspace also rules out installing the reporter.
    if (!workspace.IsEmpty()) return;
    ZString dir;
    ZPath::DirName(dir, path);
    // Trailing separators would leave BaseName without a folder name. For
    // /data/RZTool/settings.json the name tested is RZTool.
    while (dir.Length() &&
           (dir.CStr()[dir.Length() - 1] == '/' || dir.CStr()[dir.Length() - 1] == '\\'))
        dir.Left(dir, dir.Length() - 1);
    ZString name;
    ZPath::BaseName(name, dir);
    if (IsMakerFolder(name) && hooks.install) hooks.install(name.CStr(), name.CStr());
}

// Stores one parsed member and returns false if it cannot be kept, which Load counts as skipped.
// When a key occurs twice, the later value replaces the earlier one in the same entry and keeps
// its place in the order.
bool ZSettingsFile::ApplyMember(const char* key, uint64_t keyLength, const ZJsonValue* value) {
    if (KeyLength(key, keyLength) < 0) return false;
    if (value->kind == ZJsonValue::kNull) {
        // Null means absent: {"a":1,"a":null} ends up without a. Having nothing to remove is no
        // failure, so the result is ignored.
        Remove(key);
        return true;
    }
    ZSettingsEntry* entry = FindOrAddEntry(key);
    if (!entry) return false;
    switch (value->kind) {
    case ZJsonValue::kString:
        entry->type = ZSettingsEntry::kText;
        entry->text = ZString::FromData(value->payload.string, int32_t(value->size));
        break;
    case ZJsonValue::kNumber:
    case ZJsonValue::kNumberAlt:
        entry->type = ZSettingsEntry::kNumber;
        entry->number = value->payload.number;
        break;
    case ZJsonValue::kTrue:
    case ZJsonValue::kFalse:
        entry->type = ZSettingsEntry::kBool;
        entry->flag = value->kind == ZJsonValue::kTrue;
        break;
    // Arrays and objects are kept as compact JSON text. The typed getters do not read them, but
    // Serialize writes them back, so nested data survives a load and save.
    default: {
        uint64_t n = 0;
        char* json = ZJsonValue::Serialize(value, &n);
        if (!json) return false;
        entry->type = ZSettingsEntry::kRawJson;
        entry->text = ZString::FromData(json, int32_t(n));
        ZFree(json);
    }
    }
    return true;
}

bool ZSettingsFile::Load() {
    // The old entries go before the file is read, so a failed Load leaves the list empty rather
    // than holding earlier settings.
    Clear();
    m_dirty = false;
    m_error.Reset();
    ZString text;
    switch (ZFileSystem::ReadTextStatus(text, m_path, m_maxFileSize)) {
    case ZFileSystem::kReadOk:
        break;
    case ZFileSystem::kReadTooLarge:
        SetError("file too large");
        return false;
    default:
        return false; // missing, empty or unreadable: nothing to report
    }
    const char* body = text.CStr();
    if (memcmp(body, "\xEF\xBB\xBF", 3) == 0) body += 3;
    ZJsonValue root;
    // Valid JSON whose root is not an object, such as [1], is reported as a parse failure too.
    if (ZJsonValue::Parse(&root, body) != ZJsonValue::kOk || root.kind != ZJsonValue::kObject) {
        ZJsonValue::Free(&root);
        SetError("parse failed");
        return false;
    }
    int32_t skipped = 0;
    for (uint64_t i = 0; i < root.size; i++) {
        const ZJsonEntry& e = root.payload.entries[i];
        if (!ApplyMember(e.key, e.keyLength, &e.value)) skipped++;
    }
    ZJsonValue::Free(&root);
    m_dirty = false; // removals by null members are not edits
    // Unusable keys cannot be kept, but they are never dropped unannounced.
    if (skipped)
        ZString::Format(m_error, "skipped %d keys that are empty, too long or too big", skipped);
    return true;
}

void ZSettingsFile::Serialize(ZString& out) const {
    out = ZString::FromCString("{");
    bool first = true;
    for (int32_t i = 0; i < m_count; i++) {
        const ZSettingsEntry* e = m_entries[i];
        if (e->type == ZSettingsEntry::kEmpty) continue;
        if (!first) out.AppendChar(',');
        // The comma depends on this flag and not on i, because an empty entry skipped at the front
        // would otherwise lead to a stray comma.
        first = false;
        AppendQuoted(out, e->key, int32_t(strlen(e->key)));
        out.AppendChar(':');
        switch (e->type) {
        case ZSettingsEntry::kText:
            AppendQuoted(out, e->text.CStr(), e->text.Length());
            break;
        case ZSettingsEntry::kNumber:
            AppendNumber(out, e->number);
            break;
        case ZSettingsEntry::kBool:
            out.AppendCString(e->flag ? "true" : "false");
            break;
        // Raw JSON goes out as it is; quoting it would turn the nested value into a string.
        default:
            out.Append(e->text);
            break;
        }
    }
    out.AppendChar('}');
}

// If the write fails, m_dirty is left as it was, so unsaved edits still count as unsaved.
bool ZSettingsFile::Save() {
    ZString text;
    Serialize(text);
    if (!ZFileSystem::WriteAtomicString(m_path, text)) {
        SetError("write failed");
        return false;
    }
    m_dirty = false;
    return true;
}

// Only text entries match. A number, bool or raw JSON under this key gives the default and is not
// converted; a null default reads as empty.
void ZSettingsFile::GetString(ZString& out, const char* key, const char* defaultValue) const {
    const ZSettingsEntry* e = FindEntry(key);
    if (e && e->type == ZSettingsEntry::kText)
        out = e->text;
    else
        out = ZString::FromCString(defaultValue ? defaultValue : "");
}

// Bools read as 1 or 0, but text is not parsed: a stored "5" gives the default.
double ZSettingsFile::GetNumber(const char* key, double defaultValue) const {
    const ZSettingsEntry* e = FindEntry(key);
    if (e && e->type == ZSettingsEntry::kNumber) return e->number;
    if (e && e->type == ZSettingsEntry::kBool) return e->flag ? 1.0 : 0.0;
    return defaultValue;
}

bool ZSettingsFile::GetBool(const char* key, bool defaultValue) const {
    const ZSettingsEntry* e = FindEntry(key);
    if (e && e->type == ZSettingsEntry::kBool) return e->flag;
    if (e && e->type == ZSettingsEntry::kNumber) return !(e->number == 0); // NaN is true
    return defaultValue;
}

// Replaces whatever the key held, including its type. m_dirty is raised even when the new value
// equals the old one.
bool ZSettingsFile::SetString(const char* key, const ZString& value) {
    ZSettingsEntry* e = FindOrAddEntry(key);
    if (!e) {
        SetError("too many keys");
        return false;
    }
    e->type = ZSettingsEntry::kText;
    e->text = value;
    m_dirty = true;
    return true;
}

bool ZSettingsFile::SetNumber(const char* key, double value) {
    // JSON has no form for NaN or infinity. Refusing them before the lookup means no entry is
    // added and an existing value stays.
    if (!std::isfinite(value)) {
        SetError("non-finite number");
        return false;
    }
    ZSettingsEntry* e = FindOrAddEntry(key);
    if (!e) {
        SetError("too many keys");
        return false;
    }
    e->type = ZSettingsEntry::kNumber;
    e->number = value;
    m_dirty = true;
    return true;
}

bool ZSettingsFile::SetBool(const char* key, bool value) {
    ZSettingsEntry* e = FindOrAddEntry(key);
    if (!e) {
        SetError("too many keys");
        return false;
    }
    // Only type decides which field is read, so text or a number left from an earlier type does no
    // harm.
    e->type = ZSettingsEntry::kBool;
    e->flag = value;
    m_dirty = true;
    return true;
}
