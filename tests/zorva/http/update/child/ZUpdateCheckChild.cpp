// zorva_update_check_child APP NAME VERSION BUILD PRODUCT SITE_ZH SITE_EN
//                           ENGLISH STRICT OVERRIDE BASE
// Prints ZUpdater::CheckToJson for that configuration (flags are 0 or 1).
#include <cstdio>
#include <cstdlib>

#include "ZUpdater.h"

int main(int argc, char** argv) {
    if (argc != 12) {
        fprintf(stderr, "usage: see the source\n");
        return 2;
    }
    ZUpdateCheckConfig config = {};
    config.appId = argv[1];
    config.appName = argv[2];
    config.currentVersion = argv[3];
    config.buildNumber = strtoull(argv[4], nullptr, 10);
    config.productName = argv[5];
    config.siteUrlZh = argv[6];
    config.siteUrlEn = argv[7];
    config.english = argv[8][0] == '1';
    config.strictDownloadCheck = argv[9][0] == '1';
    config.overrideLookup = argv[10][0] == '1';
    config.updateBaseUrl = argv[11];
    ZString answer;
    ZUpdater::CheckToJson(answer, config);
    fwrite(answer.CStr(), 1, size_t(answer.Length()), stdout);
    fputc('\n', stdout);
    return 0;
}
