// The transport's URL rule: "https://" in any letter case and at least one
// byte after it.
#pragma once

bool ZIsHttpsUrl(const char* url);
