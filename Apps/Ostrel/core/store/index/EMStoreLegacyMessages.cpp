// Messages as older versions kept them: "msg.<n>." settings keys, either
// one "json" object per message or one key per field. Read only when there
// is no index; the next save moves them into the index.
#include "EMMimeReader.h"
#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreIo.h"
#include "EMStoreTables.h"
#include "ZJson.h"

#include <cstdio>
#include <utility>

namespace {

// The fields of one stored message, from its JSON object or its keys.
class LegacyFields {
public:
    // For index 3 the prefix is "msg.3.", and a non-empty "msg.3.json" sends every later read to
    // the parsed object; the per-field keys are then not consulted, even for a missing member.
    LegacyFields(const ZSettingsFile& settings, int32_t index) : m_settings(settings) {
        snprintf(m_prefix, sizeof m_prefix, "msg.%d.", index);
        ZString json;
        m_settings.GetString(json, Key("json"), nullptr);
        m_useJson = !json.IsEmpty();
        // A text that does not parse leaves the root null: every field reads its default.
        if (m_useJson) ZJsonValue::Parse(&m_root, json.CStr());
    }
    ~LegacyFields() { ZJsonValue::Free(&m_root); }
    LegacyFields(const LegacyFields&) = delete;
    LegacyFields& operator=(const LegacyFields&) = delete;

    // In the JSON form, a member that is missing or not a string leaves out empty.
    void Text(ZString& out, const char* name) {
        out.Reset();
        if (!m_useJson) {
            m_settings.GetString(out, Key(name), nullptr);
            return;
        }
        const ZJsonValue* v = ZJsonValue::Find(&m_root, name);
        if (ZJsonValue::Kind(v) == ZJsonValue::kString)
            out = ZString::FromData(v->payload.string, int32_t(v->size));
    }
    int64_t Int(const char* name, int64_t defaultValue) {
        double d = double(defaultValue);
        if (!m_useJson)
            d = m_settings.GetNumber(Key(name), d);
        else if (const ZJsonValue* v = ZJsonValue::Find(&m_root, name);
                 ZJsonValue::Kind(v) == ZJsonValue::kNumber)
            d = v->payload.number;
        // The upper bound is exclusive because 2^63 itself does not fit in int64_t. NaN fails both
        // comparisons, so it too gives the default instead of an undefined conversion.
        return d >= -9223372036854775808.0 && d < 9223372036854775808.0 ? int64_t(d) : defaultValue;
    }
    // In the JSON form only the literal true counts; 1 or "true" reads as false.
    bool Flag(const char* name) {
        if (!m_useJson) return m_settings.GetBool(Key(name), false);
        return ZJsonValue::Kind(ZJsonValue::Find(&m_root, name)) == ZJsonValue::kTrue;
    }

private:
    // Returns the shared m_key, which the next call overwrites: use the result before asking for
    // another key.
    const char* Key(const char* name) {
        snprintf(m_key, sizeof m_key, "%s%s", m_prefix, name);
        return m_key;
    }
    const ZSettingsFile& m_settings;
    ZJsonValue m_root;
    bool m_useJson = false;
    char m_prefix[32];
    char m_key[ZSettingsEntry::kKeySize];
};

// The stored state of the message over what its file says.
void ApplyFields(LegacyFields& f, const ZString& id, const ZString& accountId, EMMessage& m) {
    m.id = id;
    m.accountId = accountId;
    f.Text(m.folderId, "folderId");
    if (m.folderId.IsEmpty()) m.folderId = ZString::FromCString("INBOX");
    f.Text(m.uid, "uid");
    f.Text(m.threadId, "threadId");
    // Falls back to a thread named after the message: id "a1" gives "thr-a1".
    if (m.threadId.IsEmpty()) ZString::Format(m.threadId, "thr-%s", id.CStr());
    int64_t date = f.Int("dateSec", 0);
    // Without a stored date of at least 1, the date already in the parsed message stands.
    if (date >= 1) m.dateSec = date;
    m.isRead = f.Flag("isRead");
    m.isStarred = f.Flag("isStarred");
    m.isPinned = f.Flag("isPinned");
    m.isDraft = f.Flag("isDraft");
    m.isTodo = f.Flag("isTodo");
    m.todoCompleted = f.Flag("todoCompleted");
    m.todoDueSec = f.Int("todoDueSec", 0);
    f.Text(m.todoNote, "todoNote");
    f.Text(m.stickyNote, "stickyNote");
    f.Text(m.tags, "tags");
    m.bodyLoaded = true;
}

} // namespace

// False only when no slot could be had; messages appended before that stay in the table. One that
// lacks a usable id, a known account or a readable file is skipped without failing the load.
bool EMLoadLegacyMessages() {
    EMStoreBlock& s = EMStoreState();
    double stored = s.settings.GetNumber("userMessageCount", 0);
    // Bounded by the number of settings, as each message needs at least one key: a stored count of
    // 1e12 among 500 settings walks 500. The bound also keeps the cast to int32_t in range.
    int32_t n =
        stored > 0 ? (stored < s.settings.Count() ? int32_t(stored) : s.settings.Count()) : 0;
    for (int32_t i = 0; i < n; i++) {
        LegacyFields f(s.settings, i);
        ZString id, accountId;
        f.Text(id, "id");
        f.Text(accountId, "accountId");
        if (id.IsEmpty() || EMStore::IsDemoMessageId(id.CStr()) ||
            EMStoreFindId(s.accounts, accountId.CStr(), accountId.Length()) < 0)
            continue;
        ZString path;
        EMStore::MessageFilePath(path, id.CStr());
        EMMessage parsed;
        if (!EMMime::ReadEmlFile(path.CStr(), &parsed, nullptr)) continue;
        // Appended only after the file has been read, so a skipped message leaves no empty record
        // behind.
        EMMessage* slot = EMStore::AppendMessage();
        if (!slot) return false;
        ApplyFields(f, id, accountId, parsed);
        EMMessage::MoveAssign(*slot, parsed);
    }
    return true;
}
