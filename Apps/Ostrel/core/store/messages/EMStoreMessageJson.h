// The JSON texts the page reads about messages: the list item (an entry of
// a query or thread list), the detail view with its display HTML, the raw
// message text, and the bootstrap object (application, accounts with their
// counters, folders, tags, smart counters, start-up issues).
#pragma once

#include <cstdint>

#include "EMMessage.h"
#include "ZString.h"

namespace EMStore {

// The 40 members every message object starts with ("id" ... "isVipSender"),
// without braces. threadCount is 1 outside grouped lists.
void MessageFieldsJson(ZString& out, const EMMessage& message, int32_t threadCount);
// "{" + the members + "}".
void MessageListItemJson(ZString& out, const EMMessage& message, int32_t threadCount);
// The members with threadCount 1, then the headers, bodies, the display
// HTML ("sanitizedHtml"; "htmlBody" is always "", the unsanitised HTML never
// reaches the page), the invitation, the attachments (never their data),
// the reply recipients and whether the sender is one of the user's
// accounts ("fromSelf").
void MessageDetailJson(ZString& out, const EMMessage& message, bool blockExternalImages);
// {"ok":true,"message":{...},"threadMessages":[...]}: the message (body
// loaded, marked read and saved when markRead and unread) and up to 32
// messages of its thread, oldest first; or {"ok":false,"error":"Empty
// message ID"} / {"ok":false,"error":"Message not found"}.
void GetMessageDetailJson(ZString& out, const char* id, bool markRead, bool blockExternalImages);
// The display HTML with the message's inline images: an img src that is
// exactly "cid:<content id>" (or "CID:") becomes a data URL of the
// attachment with that content id, when its type is a raster image (png,
// jpeg, gif, webp, bmp, x-icon, avif; empty means png) and its data is
// base64. Nothing else in the HTML changes.
void InlineCidImages(ZString& out, const ZString& html, const EMMessage& message);
// The message record written as an RFC 5322 message (body loaded first);
// "" for an empty or unknown id or when nothing can be written.
void GetRawEml(ZString& out, const char* id);
// Recounts the folders, then writes the bootstrap object; its last member
// "storeIssues" lists what the last start-up had to set aside (empty when
// everything loaded).
void GetBootstrapJson(ZString& out);

} // namespace EMStore
