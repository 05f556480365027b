// A response body collected the way our HTTP client collects one: a buffer
// doubled from 1 KiB by realloc, which moves a large block by remapping its
// pages rather than copying them. The peer clients' write callbacks append
// to it, so both sides grow their bodies alike (a std::string would copy
// every byte again at each doubling).
#pragma once

#include <cstdlib>
#include <cstring>

struct ZBenchGrowingBody {
    char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    bool failed = false;

    ZBenchGrowingBody() = default;
    ZBenchGrowingBody(const ZBenchGrowingBody&) = delete;
    ZBenchGrowingBody& operator=(const ZBenchGrowingBody&) = delete;
    ~ZBenchGrowingBody() { free(data); }

    // Empty again, its block given back, as a fresh body starts.
    void Reset() {
        free(data);
        data = nullptr;
        size = capacity = 0;
        failed = false;
    }

    bool Append(const char* bytes, size_t length) {
        if (size + length > capacity) {
            size_t grown = capacity < 1024 ? 1024 : capacity;
            while (grown < size + length)
                grown *= 2;
            char* moved = static_cast<char*>(realloc(data, grown));
            if (!moved) return !(failed = true);
            data = moved;
            capacity = grown;
        }
        memcpy(data + size, bytes, length);
        size += length;
        return true;
    }

    // libcurl's CURLOPT_WRITEFUNCTION, with the body as CURLOPT_WRITEDATA.
    static size_t CurlWrite(char* bytes, size_t size, size_t count, void* body) {
        size_t length = size * count;
        return static_cast<ZBenchGrowingBody*>(body)->Append(bytes, length) ? length : 0;
    }
};
