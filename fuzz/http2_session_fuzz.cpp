// Arbitrary bytes fed to a started HTTP/2 session, split into Feed calls of
// varying sizes and mixed with the owner's calls (open a stream, send a
// body, reset, GOAWAY), draining events and output as the HTTP client does.
// Bad input must end in Feed false, never in a crash or a broken limit.
#include "ZHttp2Session.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

void Open(ZHttp2Session* s, bool withBody) {
    ZHttp2Header h[4];
    h[0].name = ZString::FromCString(":method");
    h[0].value = ZString::FromCString(withBody ? "POST" : "GET");
    h[1].name = ZString::FromCString(":scheme");
    h[1].value = ZString::FromCString("https");
    h[2].name = ZString::FromCString(":authority");
    h[2].value = ZString::FromCString("fuzz.test");
    h[3].name = ZString::FromCString(":path");
    h[3].value = ZString::FromCString("/");
    s->OpenStream(h, 4, !withBody);
}

void Drain(ZHttp2Session* s, ZHttp2Event* event) {
    while (s->NextEvent(event))
        if (event->headerCount > ZHttp2Event::kMaxHeaders) abort();
    while (!s->TakeOutput().IsNull()) {
    }
}

void Check(const ZHttp2Session& s) {
    if (s.ActiveStreamCount() > int32_t(ZHttp2Session::kMaxStreams)) abort();
    if (s.OutputCount() > ZHttp2Session::kMaxOutputChunks) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static uint8_t body[20000];
    auto* s = new ZHttp2Session();
    auto* event = new ZHttp2Event();
    s->Start();
    for (uint32_t i = 0; i < uint32_t(data[0] & 3); i++)
        Open(s, data[0] & 4);
    size_t at = 1;
    while (at < size) {
        uint8_t op = data[at++];
        if (op < 200) {
            // Feed the next op + 1 bytes, or 4 times that when the top bit
            // of the following byte asks for a long chunk.
            size_t n = op + 1u;
            if (at < size && (data[at] & 0x80)) n *= 4;
            if (n > size - at) n = size - at;
            s->Feed(data + at, uint32_t(n));
            at += n;
        } else if (op < 215) {
            Open(s, op & 1);
        } else if (op < 230) {
            uint32_t id = 1 + 2 * uint32_t(op - 215);
            s->SendData(id, body, (op & 1) ? sizeof body : 10, op & 2);
        } else if (op < 245) {
            s->ResetStream(1 + 2 * uint32_t(op - 230), 8);
        } else if (op == 245) {
            s->GoAway(1, "fuzz");
        }
        Check(*s);
        if (op & 1) Drain(s, event);
    }
    Drain(s, event);
    delete event;
    delete s;
    return 0;
}
