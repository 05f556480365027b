// Reading the page's compose arguments into a compose record. Local files
// become attachments only when their path was authorised first (picked in
// the native file dialog or staged by the bridge); every other path is
// refused, so the page cannot make the client read arbitrary files.
#pragma once

#include <cstdint>

#include "ZString.h"

struct EMCompose;

namespace EMBridge {

// Files above this size are refused as attachments.
inline constexpr int64_t kMaxAttachmentBytes = 52428800;

// Fills compose (which starts empty) from the argument JSON. False with
// *error (may be null) on an unauthorised, unreadable, too large or short
// file; attachments read before the failure stay in the record.
bool ParseComposeArgs(const char* json, EMCompose* compose, ZString* error);

// The MIME type for a file name: the first known extension occurring
// anywhere in the lower-cased name, else "application/octet-stream".
const char* MimeTypeForFileName(const char* fileName);

} // namespace EMBridge
