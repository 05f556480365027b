// ZWebReply: the answer token of one page request. A handler gets its own
// reference; it answers at most once (Resolve or Reject, from any thread),
// may copy the token into a longer-lived record, and always releases its
// reference. When the last reference goes unanswered the page receives the
// error "EDROPPED". Answers to a view that has been detached go nowhere.
//
// A plain handle: no destructor, references are taken and dropped
// explicitly. Every operation is safe from any thread.
#pragma once

#include <cstdint>

class ZWebView;
struct ZWebReplyToken;

class ZWebReply {
public:
    ZWebReply() = default;

    // A new token for the request id, one reference; null when the view is.
    void Create(ZWebView* view, int64_t requestId);
    // Shares source's token (a reference more).
    void CopyConstruct(const ZWebReply& source);
    // Takes a reference on source's token, then drops this handle's own.
    void Assign(const ZWebReply& source);
    // Drops this handle's reference and nulls it.
    void Release();

    // The first answer only: the result JSON as it is (null or "" -> null).
    void Resolve(const char* resultJson);
    // The first answer only: code (null -> "EFAIL") and message (null -> "").
    void Reject(const char* code, const char* message);

    bool IsNull() const { return m_token == nullptr; }

    // Marks every token of the view detached and waits until no other
    // thread is delivering through one; later answers go nowhere.
    static void DetachReplies(ZWebView* view);
    // Tokens alive in the process (diagnostics and tests).
    static int32_t LiveCount();

private:
    void Answer(const char* envelope);

    ZWebReplyToken* m_token = nullptr;
};
