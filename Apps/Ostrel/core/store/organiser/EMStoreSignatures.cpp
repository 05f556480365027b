// Saving, deleting and listing signatures, and listing the templates.
#include "EMJsonMembers.h"
#include "EMRecordSave.h"
#include "EMStoreBlock.h"
#include "EMStoreOrganiser.h"

namespace {

// Filled by position, so the order must stay that of EMSaveKind. The null at the end means
// signatures have no defaults to fill in, and EMSaveInto tests for it before calling.
const EMSaveKind<EMSignature> kSignature = {"sig",
                                            &EMSignature::name,
                                            "Signature name missing",
                                            "Signature not found",
                                            "Too many signatures",
                                            nullptr};

void WriteSignature(ZString& out, const EMSignature& s) {
    out.AppendChar('{');
    EMJsonString(out, "id", s.id);
    EMJsonString(out, "name", s.name);
    EMJsonString(out, "roleTitle", s.roleTitle);
    EMJsonString(out, "company", s.company);
    EMJsonString(out, "htmlContent", s.htmlContent);
    EMJsonBool(out, "isDefaultNew", s.isDefaultNew);
    EMJsonBool(out, "isDefaultReply", s.isDefaultReply);
    out.AppendChar('}');
}

void WriteTemplate(ZString& out, const EMTemplate& t) {
    out.AppendChar('{');
    EMJsonString(out, "id", t.id);
    EMJsonString(out, "name", t.name);
    EMJsonString(out, "category", t.category);
    EMJsonString(out, "subjectTpl", t.subjectTpl);
    EMJsonString(out, "htmlBodyTpl", t.htmlBodyTpl);
    EMJsonString(out, "accentColor", t.accentColor);
    EMJsonString(out, "headerBanner", t.headerBanner);
    out.AppendChar('}');
}

} // namespace

namespace EMStore {

// An empty name is refused first. A signature with an empty id is appended and given a new id that
// starts from "sig"; one with an id replaces the stored signature of that id, and an id that no
// signature has is refused.
bool SaveSignature(const EMSignature& signature, ZString* outId, ZString* error) {
    return EMSaveRecord(EMStoreState().signatures, kSignature, signature, outId, error);
}

// False when no signature has the id; nothing is saved then.
bool DeleteSignature(const char* id) {
    return EMDeleteRecord(EMStoreState().signatures, id);
}

void GetSignaturesAndTemplatesJson(ZString& out) {
    const EMStoreBlock& s = EMStoreState();
    // Built in a local string, so out is replaced only once the whole object is complete.
    ZString text = ZString::FromCString("{");
    EMJsonName(text, "signatures");
    EMJsonRecords(text, s.signatures, WriteSignature);
    EMJsonName(text, "templates");
    EMJsonRecords(text, s.templates, WriteTemplate);
    text.AppendChar('}');
    out = text;
}

} // namespace EMStore
