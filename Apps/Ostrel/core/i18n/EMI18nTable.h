// The program's Chinese -> English texts, installed into ZI18n by the mail
// store and by the bridge when it attaches to the page.
#pragma once

#include <cstdint>

#include "ZI18n.h"

// The static table and its entry count.
const ZI18nEntry* EMI18nTable(int32_t* count);
