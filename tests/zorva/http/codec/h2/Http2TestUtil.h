// Helpers of the HTTP/2 session tests: frames as hex, a started session
// with its opening output drained, and events as plain records.
#pragma once

#include "ZHttp2Session.h"

#include "ZTestSupport.h"

#include "ZTestText.h"
#include <string>
#include <utility>
#include <vector>

namespace h2test {

using ztest::Str;

inline ZString Z(const std::string& s) {
    return ZString::FromData(s.data(), int32_t(s.size()));
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// Opens the next stream with these fields.
inline int32_t Open(ZHttp2Session* s, const Fields& fields, bool endStream) {
    std::vector<ZHttp2Header> h(fields.size());
    for (size_t i = 0; i < fields.size(); i++) {
        h[i].name = Z(fields[i].first);
        h[i].value = Z(fields[i].second);
    }
    return s->OpenStream(h.data(), int32_t(h.size()), endStream);
}

inline std::string Hex(const ZBytes& b) {
    return ztest::ToHex(b.Data(), size_t(b.Size()));
}

// A frame built by hand (the peer tests use python3-hyperframe).
inline std::vector<uint8_t> Frame(uint8_t type, uint8_t flags, uint32_t stream,
                                  const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f = {uint8_t(payload.size() >> 16),
                              uint8_t(payload.size() >> 8),
                              uint8_t(payload.size()),
                              type,
                              flags,
                              uint8_t(stream >> 24),
                              uint8_t(stream >> 16),
                              uint8_t(stream >> 8),
                              uint8_t(stream)};
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// Every queued chunk, concatenated as hex.
inline std::string TakeAll(ZHttp2Session* s) {
    std::string out;
    for (ZBytes b = s->TakeOutput(); !b.IsNull(); b = s->TakeOutput())
        out += Hex(b);
    return out;
}

inline bool Feed(ZHttp2Session* s, const std::vector<uint8_t>& bytes) {
    return s->Feed(bytes.data(), uint32_t(bytes.size()));
}

struct Event {
    int32_t kind;
    int32_t stream;
    int32_t value;
    bool end;
    std::string data;
    Fields headers;
};

inline std::vector<Event> Events(ZHttp2Session* s) {
    std::vector<Event> out;
    ZHttp2Event e;
    while (s->NextEvent(&e)) {
        Event r{e.kind, e.streamId, e.value, e.endStream, {}, {}};
        r.data.assign(reinterpret_cast<const char*>(e.data.Data()), size_t(e.data.Size()));
        for (uint32_t i = 0; i < e.headerCount; i++)
            r.headers.push_back({Str(e.headers[i].name), Str(e.headers[i].value)});
        out.push_back(r);
    }
    return out;
}

// A session after Start with the preface and SETTINGS taken.
struct Started {
    ZHttp2Session session;
    Started() {
        session.Start();
        TakeAll(&session);
    }
    // A GET without body on the next stream id.
    int32_t Get(const char* path = "/") {
        return Open(&session,
                    {{":method", "GET"},
                     {":scheme", "https"},
                     {":authority", "example.test"},
                     {":path", path}},
                    true);
    }
};

} // namespace h2test
