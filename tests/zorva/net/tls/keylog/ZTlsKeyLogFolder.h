// A private folder for one key-log test, removed with the process's
// decision about SSLKEYLOGFILE so the next test reads the variable anew.
#pragma once

#include <string>

#include "ZTestServer.h"
#include "ZTlsKeyLogSeam.h"

struct KeyLogFolder {
    std::string dir = ztest::MakeTempDir("keylog");
    std::string path = dir + "/keys.log";
    ~KeyLogFolder() {
        ztest::RemoveTree(dir);
        ZTlsKeyLogForgetDecision();
    }
};
