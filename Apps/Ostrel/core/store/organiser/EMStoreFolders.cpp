// User folders: created after the system folders, removed only by the user.
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreError.h"
#include "EMStoreIdText.h"
#include "EMStoreOrganiser.h"

namespace EMStore {

// The name is checked before a record is appended, so a refused name leaves no half-filled folder
// in the table.
bool CreateFolder(const char* name, const char* color, ZString* outId, ZString* error) {
    if (!name || !*name) return EMFail(error, "Folder name missing");
    EMFolder* f = AppendFolder();
    if (!f) return EMFail(error, "Too many folders");
    NewId(f->id, "fld");
    f->accountId.AssignCString("*");
    f->name.AssignCString(name);
    f->nameEn = f->name;
    // This role is what later lets DeleteFolder remove the folder.
    f->role.AssignCString("custom");
    f->icon.AssignCString("folder");
    f->color.AssignCString(color && *color ? color : "#2563EB");
    // The count already includes the new folder: the seventh in the table gets order 207.
    f->order = EMStoreState().folders.count + 200;
    if (outId) *outId = f->id;
    RecountFolders();
    Save();
    return true;
}

bool DeleteFolder(const char* id) {
    EMStoreTable<EMFolder>& folders = EMStoreState().folders;
    int32_t index = EMStoreFindId(folders, id);
    // An unknown id and a folder with any other role are refused alike, with nothing removed or
    // saved.
    if (index < 0 || !EMIsText(folders.items[index].role, "custom")) return false;
    RemoveFolderAt(index);
    Save();
    return true;
}

} // namespace EMStore
