// "Basic " + Base64 of user ":" password, for a Proxy-Authorization header.
// The caller wipes the result (SecureClear) once it has been sent.
#pragma once

#include "ZString.h"

ZString EMProxyBasicAuthorization(const ZString& user, const ZString& password);
