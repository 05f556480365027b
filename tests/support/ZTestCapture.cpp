/*
 * Points descriptors 1 and 2 at temporary files and later reads them back, so output written past
 * stdio is caught too.
 */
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
        m_file[i] = tmpfile();
        m_saved[i] = dup(i + 1);
        dup2(fileno(m_file[i]), i + 1);
    }
}

void OutputCapture::Restore() {
    if (m_restored) return;
    // Text still buffered belongs to the capture, so it must reach the files before the
    // descriptors are switched back.
    fflush(stdout);
    fflush(stderr);
    for (int i = 0; i < 2; ++i) {
        dup2(m_saved[i], i + 1);
        close(m_saved[i]);
    }
    for (int i = 0; i < 2; ++i)
        m_text[i] = ReadAndClose(m_file[i]);
    m_restored = true;
}

} // namespace ztest
