// The store's one block of state: data root and folders, language, the
// settings file, the ten record tables and the id counter. Only store code
// sees it; it runs on the UI thread and takes no locks.
#pragma once

#include <cstdint>

#include "EMAccount.h"
#include "EMContact.h"
#include "EMEvent.h"
#include "EMMessage.h"
#include "EMProtoTrace.h"
#include "EMSavedIndex.h"
#include "EMStoreLimits.h"
#include "EMStoreRecords.h"
#include "EMStoreTable.h"
#include "ZSettingsFile.h"
#include "ZString.h"

struct EMStoreBlock {
    bool initialised = false;
    ZString dataRoot;
    ZString emlDir;
    ZString attachmentsDir;
    ZString secretsDir;
    // The user's .eml exports: copies the store never reads.
    ZString exportsDir;
    ZString language = ZString::FromCString("zh-CN");
    ZSettingsFile settings;
    EMStoreTable<EMAccount> accounts{kEMMaxAccounts};
    EMStoreTable<EMFolder> folders{kEMMaxFolders};
    EMStoreTable<EMTag> tags{kEMMaxTags};
    EMStoreTable<EMMessage> messages{kEMMaxMessages};
    EMStoreTable<EMRule> rules{kEMMaxRules};
    EMStoreTable<EMSignature> signatures{kEMMaxSignatures};
    EMStoreTable<EMTemplate> templates{0};
    EMStoreTable<EMContact> contacts{kEMMaxContacts};
    EMStoreTable<EMEvent> events{kEMMaxEvents};
    EMStoreTable<EMProtoTrace> protoTraces{kEMMaxProtoTraces};
    int32_t nextSeq = kEMFirstSeq;

    // What the last open had to set aside; empty when every file loaded.
    ZString openReport;
    // The same in plain words for the user, line by line.
    ZString openNotices;
    // Ids of the mail the demo accounts' servers made up that the index load
    // left out, one per line: their files are the demo's own, removed at open.
    ZString demoMailIds;
    // A damaged file that could not be moved aside: never written over.
    bool keepSettingsFile = false;
    bool keepIndexFile = false;
    // The index file as the last save wrote it, for copying unchanged lines.
    EMSavedIndex savedIndex;
    // The largest files read at start and saved (kEMMaxSettingsBytes,
    // kEMMaxIndexBytes; tests lower them to try the limits on small files).
    uint64_t settingsLimit = kEMMaxSettingsBytes;
    uint64_t indexLimit = kEMMaxIndexBytes;
    // The table sizes the folder counters were last recounted at.
    int32_t countedMessages = -1;
    int32_t countedFolders = -1;
};

// The block, built on first use and destroyed at exit.
EMStoreBlock& EMStoreState();
