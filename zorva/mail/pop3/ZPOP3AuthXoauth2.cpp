// The AUTH XOAUTH2 command line shared by POP3 and SMTP.
#include "ZPOP3Client.h"

#include "ZMailLines.h"
#include "ZSASL.h"

ZBytes ZBuildAuthXoauth2Command(const char* user, const char* token) {
    ZString response = ZSASL::Xoauth2Response(user, token);
    if (response.IsEmpty()) return ZBytes();
    ZStringView pieces[] = {{"AUTH XOAUTH2 ", 13}, {response.CStr(), response.Length()}};
    ZBytes line = ZMailJoinLine(pieces, 2, int64_t(response.Length()) + 15);
    response.SecureClear();
    return line;
}
