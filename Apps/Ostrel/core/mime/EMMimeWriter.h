// Writing EMMessage records as RFC 5322 / MIME messages. The same record
// always gives the same bytes: fixed boundaries, fixed header order,
// quoted-printable text, base64 (76-character lines) for everything else,
// CR LF line ends. No state is kept: any thread may build.
#pragma once

#include "EMMessage.h"
#include "ZBytes.h"
#include "ZString.h"

namespace EMMime {

// The whole message: headers, a multipart/alternative with the text and
// HTML versions, and around it a multipart/mixed with the invitation and the
// attachments when there are any. Empty, with an error text naming the file
// when `error` is given, when an attachment's local file cannot be read or
// memory runs out.
ZBytes BuildEml(const EMMessage& message, ZString* error = nullptr);

// BuildEml written atomically: the file afterwards holds the whole message,
// or what it held before when anything failed.
bool WriteEmlFile(const EMMessage& message, const char* path, ZString* error);

} // namespace EMMime
