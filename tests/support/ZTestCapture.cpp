#include "ZTestCapture.h"

#include <unistd.h>

namespace ztest {

namespace {

std::string ReadAndClose(FILE* f) {
    std::string s;
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

} // namespace

OutputCapture::OutputCapture() {
    fflush(stdout);
    fflush(stderr);
    for (int i = 0; i < 2; ++i) {
        file_[i] = tmpfile();
        saved_[i] = dup(i + 1);
        dup2(fileno(file_[i]), i + 1);
    }
}

void OutputCapture::Restore() {
    if (restored_) return;
    fflush(stdout);
    fflush(stderr);
    for (int i = 0; i < 2; ++i) {
        dup2(saved_[i], i + 1);
        close(saved_[i]);
    }
    for (int i = 0; i < 2; ++i)
        text_[i] = ReadAndClose(file_[i]);
    restored_ = true;
}

} // namespace ztest
