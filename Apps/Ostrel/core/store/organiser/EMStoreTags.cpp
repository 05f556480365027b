// Saving and deleting tags.
#include "EMRecordSave.h"
#include "EMStoreBlock.h"
#include "EMStoreOrganiser.h"

namespace {

void TagDefaults(EMTag& t) {
    if (t.color.IsEmpty()) t.color.AssignCString("#2563EB");
}

const EMSaveKind<EMTag> kTag = {"tag",           &EMTag::name,    "Tag name missing",
                                "Tag not found", "Too many tags", TagDefaults};

} // namespace

namespace EMStore {

bool SaveTag(const EMTag& tag, ZString* outId, ZString* error) {
    return EMSaveRecord(EMStoreState().tags, kTag, tag, outId, error);
}

// Messages keep the id in their tag lists; a tag made later never has it.
bool DeleteTag(const char* id) {
    return EMDeleteRecord(EMStoreState().tags, id);
}

} // namespace EMStore
