/*
 * Judges an account's id and host name, to recognise demo accounts and to refuse host strings
 * unfit for a real job.
 */
#include "EMAccount.h"
#include "EMDemoValues.h"
#include "EMJobTexts.h"
#include "EMNetworkError.h"
#include "ZAscii.h"

bool EMProtocol::IsSimulatedAccount(const EMAccount* account, const char* host) {
    if (account)
        for (const char* id : kEMDemoAccountIds)
            if (account->id.Compare(id) == 0) return true;
    if (!host || !host[0]) return false;
    int32_t length = ZString::StrLen(host);
    for (const char* demo : kEMDemoHosts)
        if (ZAscii::EqualNoCase(host, length, demo, ZString::StrLen(demo))) return true;
    return false;
}

bool EMProtocol::CheckServerHost(const char* host, ZString* error) {
    const char* text = nullptr;
    if (!host || !host[0]) {
        text = kEMTextNoServer;
    } else {
        // The cast keeps bytes from 128 up from comparing as negative where char is signed: a
        // UTF-8 name passes, while a tab, a space or DEL ends the scan.
        for (const char* p = host; *p && !text; p++)
            if (uint8_t(*p) <= ' ' || uint8_t(*p) == 127) text = kEMTextBadHost;
    }
    if (text && error) error->AssignCString(text);
    return !text;
}
