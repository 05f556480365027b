/*
 * Ties the settings keys of each record kind to the members they fill, with the value type, the
 * default and, for long texts, a byte limit. The macros make one table entry from a record type
 * and a member name, and Spec joins a table with its key prefix and count key into the constants
 * at the end. The record reader and writer walk these tables, so a member without an entry is
 * neither stored nor loaded by them.
 */
#include "EMSettingsFields.h"

// The key is the member's own name, so renaming a member also renames its key, and values stored
// under the old key are no longer found. __VA_OPT__ sets defaultText only when a third argument is
// given.
#define TEXT(R, f, ...)                                                                            \
    { .key = #f, .kind = kEMSettingText, .text = &R::f __VA_OPT__(, .defaultText = __VA_ARGS__) }
// Replaces the entry's usual byte limit with the one for notes; the writer cuts text beyond it.
#define NOTE(R, f)                                                                                 \
    { .key = #f, .kind = kEMSettingText, .text = &R::f, .maxBytes = kEMMaxNoteBytes }
// The default is held as a number; the reader takes anything but 0 as true.
#define FLAG(R, f, d)                                                                              \
    { .key = #f, .kind = kEMSettingBool, .flag = &R::f, .defaultNumber = d }
// The kind and the member pointer must agree, because the reader and writer choose the pointer by
// the kind alone.
#define I32(R, f, d)                                                                               \
    { .key = #f, .kind = kEMSettingInt32, .i32 = &R::f, .defaultNumber = d }
#define U16(R, f, d)                                                                               \
    { .key = #f, .kind = kEMSettingUInt16, .u16 = &R::f, .defaultNumber = d }
#define I64(R, f, d)                                                                               \
    { .key = #f, .kind = kEMSettingInt64, .i64 = &R::f, .defaultNumber = d }

namespace {

constexpr char kBlue[] = "#2563EB";

// A default taken from another member cannot be written in a table, so a missing displayName or
// username reads as empty here and has to be filled in afterwards. A missing keepCopyOnServer
// reads as on, a missing allowInsecureTls as off.
const EMSettingsField<EMAccount> kAccountFields[] = {
    TEXT(EMAccount, id),
    TEXT(EMAccount, email),
    TEXT(EMAccount, displayName), // the e-mail address when missing
    TEXT(EMAccount, providerId, "custom"),
    TEXT(EMAccount, avatarColor, kBlue),
    I32(EMAccount, recvProto, 0),
    TEXT(EMAccount, recvHost),
    U16(EMAccount, recvPort, 993),
    I32(EMAccount, recvSecurity, 0),
    TEXT(EMAccount, smtpHost),
    U16(EMAccount, smtpPort, 465),
    I32(EMAccount, smtpSecurity, 0),
    I32(EMAccount, saslMech, 0),
    TEXT(EMAccount, username), // the e-mail address when missing
    I32(EMAccount, proxyType, 0),
    TEXT(EMAccount, proxyHost),
    U16(EMAccount, proxyPort, 0),
    TEXT(EMAccount, proxyUser),
    NOTE(EMAccount, signatureText),
    FLAG(EMAccount, keepCopyOnServer, 1),
    FLAG(EMAccount, allowInsecureTls, 0),
    TEXT(EMAccount, remoteSentFolder),
    TEXT(EMAccount, remoteDraftsFolder),
    TEXT(EMAccount, remoteTrashFolder),
    TEXT(EMAccount, remoteSpamFolder),
    TEXT(EMAccount, remoteArchiveFolder),
    TEXT(EMAccount, defaultSigId),
    TEXT(EMAccount, replySigId),
    I64(EMAccount, lastSyncSec, 0),
    TEXT(EMAccount, lastStatus, "已配置就绪"),
};

// Holds only three members: the accountId, nameEn, role, icon and order that the built-in folders
// are seeded with have no key here.
const EMSettingsField<EMFolder> kFolderFields[] = {
    TEXT(EMFolder, id),
    TEXT(EMFolder, name),
    TEXT(EMFolder, color, kBlue),
};

const EMSettingsField<EMTag> kTagFields[] = {
    TEXT(EMTag, id),
    TEXT(EMTag, name),
    TEXT(EMTag, color, kBlue),
};

const EMSettingsField<EMSignature> kSignatureFields[] = {
    TEXT(EMSignature, id),
    TEXT(EMSignature, name),
    TEXT(EMSignature, roleTitle),
    TEXT(EMSignature, company),
    NOTE(EMSignature, htmlContent),
    FLAG(EMSignature, isDefaultNew, 0),
    FLAG(EMSignature, isDefaultReply, 0),
};

// A contact stored without these flags reads as whitelisted, not blacklisted and not VIP.
const EMSettingsField<EMContact> kContactFields[] = {
    TEXT(EMContact, id),
    TEXT(EMContact, name), // the e-mail address when missing
    TEXT(EMContact, email),
    TEXT(EMContact, company),
    TEXT(EMContact, department),
    TEXT(EMContact, title),
    TEXT(EMContact, phone),
    TEXT(EMContact, groupName, "研发团队"),
    FLAG(EMContact, isVip, 0),
    FLAG(EMContact, isWhitelisted, 1),
    FLAG(EMContact, isBlacklisted, 0),
    TEXT(EMContact, avatarColor, kBlue),
    NOTE(EMContact, notes),
};

// takeNext is a number with default -1, so that a missing entry can be told from a stored 0 once
// loading is done. A missing sentKnown reads as 0, which keeps the empty sent texts and zero times
// from passing for known values.
const EMSettingsField<EMEvent> kEventFields[] = {
    TEXT(EMEvent, id),
    TEXT(EMEvent, uid), // "<id>@<mail domain>" when missing
    TEXT(EMEvent, title),
    TEXT(EMEvent, location),
    TEXT(EMEvent, organizer),
    NOTE(EMEvent, attendees),
    NOTE(EMEvent, description),
    I64(EMEvent, startSec, 0),
    I64(EMEvent, endSec, 0),
    TEXT(EMEvent, status, "CONFIRMED"),
    TEXT(EMEvent, rsvp, "ACCEPTED"),
    TEXT(EMEvent, color, kBlue),
    I32(EMEvent, sequence, 0),
    I64(EMEvent, stampSec, 0),
    TEXT(EMEvent, origin), // missing in an earlier build's file: settled after loading
    TEXT(EMEvent, sourceMessageId),
    FLAG(EMEvent, uidGiven, 0),
    FLAG(EMEvent, sentKnown, 0), // missing in an earlier build's file: not known
    TEXT(EMEvent, sentTitle),
    TEXT(EMEvent, sentLocation),
    NOTE(EMEvent, sentAttendees),
    NOTE(EMEvent, sentDescription),
    I64(EMEvent, sentStartSec, 0),
    I64(EMEvent, sentEndSec, 0),
    I32(EMEvent, takeNext, -1), // missing in an earlier build's file: settled after loading
};

// An entry with only a condValue reads as an enabled rule that looks for the value in the sender.
// EMRuleRun::Build tests condOp only for "REGEX", so "CONTAINS" simply means not a pattern.
const EMSettingsField<EMRule> kRuleFields[] = {
    TEXT(EMRule, id),
    TEXT(EMRule, name),
    FLAG(EMRule, enabled, 1),
    FLAG(EMRule, stopProcessing, 0),
    TEXT(EMRule, condField, "FROM"),
    TEXT(EMRule, condOp, "CONTAINS"),
    TEXT(EMRule, condValue),
    TEXT(EMRule, subjectRegex),
    TEXT(EMRule, actionMoveFolder),
    TEXT(EMRule, actionAddTag),
    FLAG(EMRule, actionMarkRead, 0),
    FLAG(EMRule, actionMarkStarred, 0),
    FLAG(EMRule, actionSetTodo, 0),
    I32(EMRule, hitCount, 0),
};

// Taking the array by reference lets the compiler deduce N, so the field count follows the table
// when entries are added or removed. "id" is the first required key of every kind; requiredB names
// the second.
template <class Record, int32_t N>
constexpr EMSettingsKindSpec<Record> Spec(const char* prefix, const char* countKey,
                                          const char* requiredB,
                                          const EMSettingsField<Record> (&fields)[N]) {
    return {prefix, countKey, "id", requiredB, fields, N};
}

} // namespace

// The prefix and the count key are part of the stored format: account 0 keeps its address under
// "acc.0.email". Changing either one cuts off the records already saved.
const EMSettingsKindSpec<EMAccount> kEMAccountKeys =
    Spec("acc", "userAccountCount", "email", kAccountFields);
const EMSettingsKindSpec<EMFolder> kEMFolderKeys =
    Spec("fld", "userFolderCount", "name", kFolderFields);
const EMSettingsKindSpec<EMTag> kEMTagKeys = Spec("tag", "userTagCount", "name", kTagFields);
const EMSettingsKindSpec<EMSignature> kEMSignatureKeys =
    Spec("sig", "userSignatureCount", "name", kSignatureFields);
const EMSettingsKindSpec<EMContact> kEMContactKeys =
    Spec("ct", "userContactCount", "email", kContactFields);
const EMSettingsKindSpec<EMEvent> kEMEventKeys =
    Spec("ev", "userEventCount", "title", kEventFields);
const EMSettingsKindSpec<EMRule> kEMRuleKeys = Spec("rule", "userRuleCount", "name", kRuleFields);
