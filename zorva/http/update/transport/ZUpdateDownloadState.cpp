/*
 * Writes a response body to a file as it arrives and settles the final status. OnHead accepts or
 * refuses the response and opens the file, OnBody gathers bytes and writes out full buffers,
 * Finish writes the rest, and Conclude must come last to turn the flags into a result. The
 * position in the file is startOffset + written + fill, where fill counts bytes still in the
 * buffer. A failure sets a flag and a text, and the callback then returns false.
 */
#include "ZUpdateDownloadState.h"

#include "ZHttpResponse.h"
#include "ZSysFile.h"
#include "ZUpdateContentRange.h"

#include <cstring>

bool ZUpdateDownloadState::Abort(const char* text) {
    error.AssignCString(text);
    aborted = true;
    return false;
}

bool ZUpdateDownloadState::Fail(const char* text) {
    // The first text wins, as Finish may fail again after a failed write.
    if (error.IsEmpty()) error.AssignCString(text);
    failed = true;
    return false;
}

bool ZUpdateDownloadState::OpenFile(bool truncate) {
    // A resumed file must not be truncated, since it already holds the part fetched earlier.
    uint32_t flags = kZSysOpenWrite | kZSysOpenCreate | (truncate ? kZSysOpenTruncate : 0);
    fd = ZSysOpen(path, flags);
    return fd > 0 || Abort("cannot open destination");
}

// A 206 must continue exactly where the file ends and fit under the cap.
bool ZUpdateDownloadState::CheckPartial(const ZHttpResponse* response) {
    if (resumeOffset <= 0) return Abort("unexpected 206 response");
    if (!ZUpdateParseContentRange(response->contentRange.CStr(), resumeOffset, &total))
        return Abort("invalid Content-Range");
    if (maxBytes > 0) {
        if (total > 0 && total > maxBytes) return Abort("download exceeded max size");
        // With a cap of 1000 and an offset of 600, a 500-byte rest is refused because only 400
        // bytes are left. A negative contentLength skips this test, and OnBody then enforces the
        // cap.
        if (response->contentLength >= 0 && maxBytes - resumeOffset < response->contentLength)
            return Abort("download exceeded max size");
    }
    startOffset = resumeOffset;
    return OpenFile(false);
}

bool ZUpdateDownloadState::OnHead(const ZHttpResponse* response, void* self) {
    ZUpdateDownloadState* s = static_cast<ZUpdateDownloadState*>(self);
    s->status = response->status;
    s->etag = response->etag;
    s->headSeen = true;
    if (s->status == 206) return s->CheckPartial(response);
    if (s->status != 200) return false; // the body is not read; the status is the result
    if (response->contentLength >= 0) s->total = response->contentLength;
    if (s->maxBytes > 0 && response->contentLength > s->maxBytes)
        return s->Abort("download exceeded max size");
    s->startOffset = 0;
    return s->OpenFile(true);
}

bool ZUpdateDownloadState::Flush() {
    if (fill == 0) return true;
    // A short write counts as a failure too.
    if (ZSysPwrite(fd, buffer, fill, startOffset + written) != fill) return Fail("write failed");
    written += fill;
    fill = 0;
    return true;
}

bool ZUpdateDownloadState::OnBody(const uint8_t* data, int32_t length, void* self) {
    ZUpdateDownloadState* s = static_cast<ZUpdateDownloadState*>(self);
    if (s->fd <= 0) return false;
    if (length <= 0) return true;
    // Counted before copying, so a chunk that would cross the cap is dropped whole.
    int64_t after = s->startOffset + s->written + s->fill + length;
    if (s->maxBytes > 0 && after > s->maxBytes) return s->Fail("download exceeded max size");
    while (length > 0) {
        int32_t room = kBufferSize - s->fill;
        int32_t n = length < room ? length : room;
        memcpy(s->buffer + s->fill, data, size_t(n));
        s->fill += n;
        data += n;
        length -= n;
        if (s->fill == kBufferSize && !s->Flush()) return false;
    }
    // The count includes bytes still in the buffer, not yet written to the file.
    if (s->progress) s->progress(after, s->total, s->progressUser);
    return true;
}

void ZUpdateDownloadState::Finish() {
    if (fd <= 0) return;
    // Runs after a broken transfer too, so the bytes buffered so far can still reach the file.
    Flush();
    if (!ZSysFsync(fd)) Fail("write failed");
    ZSysClose(fd);
    fd = -1;
}

void ZUpdateDownloadState::Conclude(bool requestOk, bool truncated) {
    bool fullStatus = status == 200 || status == 206;
    if (failed || aborted) {
        // A callback's own text ("invalid Content-Range" ...) is kept.
        status = -1;
        if (error.IsEmpty()) error.AssignCString("write failed");
    } else if (!requestOk) {
        // A 404, say, has its head seen and neither flag set, so it keeps its status and an empty
        // error.
        if (!headSeen) {
            status = -1;
            error.AssignCString("transport failure");
        } else if (fullStatus) {
            status = -1;
            error.AssignCString("truncated response");
        }
    } else if (truncated && fullStatus) {
        status = -1;
        error.AssignCString("truncated response");
    }
}
