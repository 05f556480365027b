// Hands LeakSanitizer the suppression file of the GUI libraries' own
// process-long allocations (read when the leak check runs at exit).
#include <cstdio>

extern "C" const char* __lsan_default_suppressions() {
    static char text[4096];
    FILE* file = std::fopen(ZORVA_LSAN_SUPPRESSIONS, "r");
    if (file == nullptr) return "";
    size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = 0;
    return text;
}
