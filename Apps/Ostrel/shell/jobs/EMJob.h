// EMJob: the record of one long page request (connection test, sync,
// send, single send, update check, server-side flag push, the .eml file of
// a launch action), shared by the
// UI thread and the job's own thread through an atomic reference count.
// The handler copies everything the job needs into the record; the job
// thread works on the record alone and never touches the store; the pump
// takes the finished job out of its slot on the UI thread and answers.
#pragma once

#include <atomic>
#include <cstdint>

#include "EMAccount.h"
#include "EMCompose.h"
#include "EMMessage.h"
#include "EMProtoTrace.h"
#include "EMSyncJob.h"
#include "ZArray.h"
#include "ZBytes.h"
#include "ZString.h"
#include "ZWebReply.h"

// One server-side mailbox action of a flag push.
struct EMRemoteAction {
    EMAccount account; // a copy
    ZString remoteFolder;
    uint32_t imapUid = 0;
    uint32_t imapUidValidity = 0; // of the message when it was stored
    ZString action;               // a server-side action name of "em.batchUpdate"
    ZString argument;
    ZString messageId; // the store's id, for the answer
    ZString subject;   // for the answer too: the page names the message
    bool ok = false;   // out
    ZString error;     // out: the server's refusal
};

inline constexpr int32_t kEMMaxOutgoing = 32;

struct EMJob {
    enum Kind : int32_t {
        kTest = 1,
        kSync = 2,
        kSend = 3,
        kSingleSend = 4,
        kUpdate = 5,
        kRemoteActions = 6,
        kImportEml = 7,
    };
    enum State : int32_t { kConstructed = 0, kRunning = 1, kDone = 2 };

    int32_t kind = 0;
    std::atomic<int32_t> state{kConstructed};
    std::atomic<int32_t> refCount{1};
    uint32_t threadId = 0; // 0 when none or once detached
    EMAccount account;
    bool demo = false; // served by the in-process server engines

    // Sync.
    ZBytes demoPayload;           // demo: the one message offered
    EMMessage* fetched = nullptr; // capacity records, by the job thread
    ZBytes* fetchedEml = nullptr; // the bytes of each fetched message
    int32_t fetchedCapacity = 0;
    uint32_t* knownUids = nullptr; // UIDs held for the inbox, owned
    int32_t knownUidCount = 0;
    uint32_t knownUidValidity = 0; // the UIDVALIDITY they belong to
    // Their UIDs, sizes, Message-IDs and files; out: the files the job read
    // of those it leaves waiting for a UID. Owned.
    EMKnownEnvelope* knownEnvelopes = nullptr;
    int32_t knownEnvelopeCount = 0;
    bool uidValidityChanged = false; // out: with the server's value and the pairs
    uint32_t serverUidValidity = 0;
    ZArray renumbered = {};           // old UID, new UID of the stored messages found again
    ZString* knownPop3Uids = nullptr; // "pop3-uidl-"/"pop3-head-" held, owned
    int32_t knownPop3UidCount = 0;
    EMAccount discoveredFolders;
    int32_t maxFetch = 10;
    int32_t fetchedCount = 0;
    EMProtoTrace trace;

    // Send and single send.
    EMCompose compose;
    ZString sentCopyDir;
    EMMessage outgoing[kEMMaxOutgoing];
    EMProtoTrace outgoingTraces[kEMMaxOutgoing];
    int32_t outgoingCount = 0;
    int32_t deliveredCount = 0; // messages the server accepted
    bool booked = false;        // the store took what was delivered

    // Flag push: owned by the job; with a reply (a batch update), the
    // answer lists the refusals after the local count.
    EMRemoteAction* remoteActions = nullptr;
    int32_t remoteActionCount = 0;
    int32_t batchAffected = 0;

    // .eml file of a launch action: read and parsed by the thread, stored
    // by the pump.
    ZString emlPath;
    ZBytes emlFile;
    EMMessage emlRecord;

    // Update check.
    bool english = false;
    ZString resultJson;

    bool ok = false;
    ZString summary;    // connection test
    ZString transcript; // connection test
    ZString error;
    ZWebReply reply; // null for kind 6
    // Tests only: replaces the kind's answer on the UI thread.
    void (*finish)(EMJob* job) = nullptr;

    EMJob() = default;
    ~EMJob();
    EMJob(const EMJob&) = delete;
    EMJob& operator=(const EMJob&) = delete;

    // Drops one reference; the last frees the job, and an unanswered reply
    // then ends with "EDROPPED".
    static void Release(EMJob* job);
};

// The process-wide cancellation of the account jobs, per kind. Each hook
// left null calls the protocol's own token operation; tests count them.
struct EMJobCancelHooks {
    void (*cancelAll)() = nullptr;
    void (*cancelConnectionTests)() = nullptr;
    void (*cancelSyncs)() = nullptr;
    void (*cancelSends)() = nullptr; // sends and their Sent appends
};

void EMJobSetCancelHooks(const EMJobCancelHooks& hooks);
void EMJobCancelAll();
// Cancels the token of the job's own kind only: a displaced sync never
// stops a running send; the update check and flag pushes watch none here.
void EMJobCancelToken(const EMJob* job);
// Gives the kind a fresh token before a new job of it starts.
void EMJobRenewToken(int32_t kind);

// Job threads still alive, displaced ones and flag pushes included; each
// thread drops its count as its very last step.
int32_t EMJobLiveThreads();
void EMJobThreadStarted();
void EMJobThreadEnded();
