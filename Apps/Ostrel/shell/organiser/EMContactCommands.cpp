// Contacts and the vCard export.
#include <new>

#include "EMAnswer.h"
#include "EMOrganiserArgs.h"
#include "EMOrganiserCommands.h"
#include "EMOrganiserStore.h"
#include "EMStore.h"
#include "EMVCard.h"
#include "ZFileSystem.h"
#include "ZJson.h"
#include "ZPath.h"

namespace {

// Bounds the array that ExportText allocates in one piece. Of 12000 contacts the first 10000 are
// exported, and the answer's count gives the number written.
constexpr int32_t kMaxExported = 10000;

void AnswerAllContacts(ZWebReply* reply) {
    ZString json;
    // Passes no group and no keyword, so the list sent after a save or a delete does not follow
    // the filter of an earlier "CmdContacts" request.
    EMStore::GetContactsJson(json, nullptr, nullptr);
    EMAnswer(reply, json);
}

// The store's first contacts as one vCard 3.0 text; false when memory is short.
bool ExportText(ZString& out, int32_t* count) {
    int32_t n = EMStore::GetContactCount();
    if (n > kMaxExported) n = kMaxExported;
    *count = 0;
    // With no contacts nothing is allocated, and the export runs with a null array and a count of
    // 0. A null pointer means short memory only when n is above 0.
    EMContact* contacts = n > 0 ? new (std::nothrow) EMContact[n] : nullptr;
    if (n > 0 && contacts == nullptr) return false;
    for (int32_t i = 0; i < n; ++i) {
        // The count moves on only after a successful read, so a contact that cannot be read leaves
        // no gap: if index 1 of 3 fails, contacts 0 and 2 land in slots 0 and 1.
        if (EMStore::GetContactAt(i, &contacts[*count])) ++*count;
    }
    EMMime::ExportContactsVCard(out, contacts, *count);
    delete[] contacts;
    return true;
}

} // namespace

void EMBridge::CmdContacts(const char* args, ZWebReply* reply, void* user) {
    ZString group, keyword, json;
    ZJsonGetString(group, args, "groupFilter");
    ZJsonGetString(keyword, args, "searchKeyword");
    EMStore::GetContactsJson(json, group.CStr(), keyword.CStr());
    EMAnswer(reply, json);
}

void EMBridge::CmdSaveContact(const char* args, ZWebReply* reply, void* user) {
    EMContact contact;
    ContactFromArgs(args, contact);
    // As with events, the reply is left to EMSaveRecord when the save fails.
    if (EMSaveRecord(EMStore::SaveContact, contact, nullptr, reply)) AnswerAllContacts(reply);
}

void EMBridge::CmdDeleteContact(const char* args, ZWebReply* reply, void* user) {
    if (EMDeleteById(args, EMStore::DeleteContact, reply)) AnswerAllContacts(reply);
}

void EMBridge::CmdExportVCard(const char* args, ZWebReply* reply, void* user) {
    ZString vcf, root, path;
    int32_t count = 0;
    // The text is complete before the file is touched, so short memory leaves an earlier export as
    // it was.
    if (!ExportText(vcf, &count)) return EMRejectWith(reply, "EEXPORT", "内存不足，无法导出通讯录");
    EMStore::GetDataRootDir(root);
    // The name is fixed, so each export replaces the one before it. An empty root is refused by
    // the check below before anything is written.
    ZPath::Join(path, root, ZString::FromCString("BrenlowMail_Contacts.vcf"));
    // Atomic: a failed write leaves the previous export whole.
    if (root.Length() == 0 || !ZFileSystem::WriteAtomicString(path, vcf))
        return EMRejectWith(reply, "EIO", "无法写入 vCard 通讯录文件");
    ZString escapedPath, escapedVcf, out;
    ZJsonEscape(escapedPath, path.CStr());
    ZJsonEscapeText(escapedVcf, vcf);
    // The page gets the text itself as well as the path, so it does not have to read the file
    // back.
    ZString::Format(out, "{\"ok\":true,\"path\":\"%s\",\"count\":%d,\"vcf\":\"%s\"}",
                    escapedPath.CStr(), count, escapedVcf.CStr());
    EMAnswer(reply, out);
}
