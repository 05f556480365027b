// The reply readers: feed a client engine until it has one complete reply.
// Read buffers live on the job's coroutine stack (256 KiB).
#include "EMMailChannel.h"
#include "EMProtocolText.h"
#include "ZIMAPClient.h"
#include "ZPOP3Client.h"
#include "ZSMTPClient.h"
#include "ZSecureZero.h"

#include <cstring>

namespace {

// One read of the channel fed to the engine until it reports 2 or more.
template <typename Engine>
int32_t ReadReply(Engine& engine, ZString& transcript, bool log, uint32_t timeoutMs,
                  int32_t (*read)(void* channel, uint8_t*, int32_t, uint32_t), void* channel) {
    int32_t consumed = 0;
    // Asks the engine without new bytes first: an earlier read may have brought this reply too,
    // and reading then would wait for data the server has no reason to send.
    int32_t result = engine.OnServerData(nullptr, 0, &consumed);
    if (result >= 2) return result;
    uint8_t buffer[EMMailChannel::kMailReadSize];
    for (;;) {
        // Every read gets the whole timeoutMs, so the limit is on the silence between reads, not
        // on the time for the full reply.
        int32_t n = read(channel, buffer, int32_t(sizeof buffer), timeoutMs);
        // Covers the end of the stream, a time-out and a failure alike; LastReadResult still tells
        // them apart.
        if (n < 1) {
            result = EMMailChannel::kReaderFailed;
            break;
        }
        if (log) EMProtocol::AppendTranscriptLines(transcript, "S: ", buffer, n, nullptr);
        result = engine.OnServerData(buffer, n, &consumed);
        // Leaves by break, not return, so that the wipe after the loop runs.
        if (result >= 2) break;
    }
    ZSecureZero(buffer, sizeof buffer); // replies may hold mail text
    return result;
}

} // namespace

// ReadSome is private and the ReadReply template is no member, so this friend of the channel
// passes the call on through a plain function pointer.
struct EMMailChannelReader {
    static int32_t Read(void* channel, uint8_t* buffer, int32_t length, uint32_t timeoutMs) {
        return static_cast<EMMailChannel*>(channel)->ReadSome(buffer, length, timeoutMs);
    }
};

int32_t EMMailChannel::ReadImapReply(ZIMAPClient& engine, ZString& transcript, uint32_t timeoutMs,
                                     bool log) {
    return ReadReply(engine, transcript, log, timeoutMs, EMMailChannelReader::Read, this);
}

int32_t EMMailChannel::ReadPop3Reply(ZPOP3Client& engine, ZString& transcript, uint32_t timeoutMs,
                                     bool log) {
    return ReadReply(engine, transcript, log, timeoutMs, EMMailChannelReader::Read, this);
}

bool EMMailChannel::ReadSmtpReply(ZBytes& pending, uint16_t* code, ZString* status,
                                  ZString& transcript, uint32_t timeoutMs, ZString* lines,
                                  int32_t* lineCount) {
    uint8_t buffer[kSmtpReadSize];
    for (int32_t reads = 0;; reads++) {
        ZString own[kSmtpMaxLines];
        ZString* kept = lines ? lines : own;
        int32_t count = 0, consumed = 0;
        uint16_t replyCode = 0;
        // Parsing starts again at the first byte of pending on every pass, so a reply split over
        // several reads is seen whole, and one already waiting needs no read.
        if (pending.Size() > 0 &&
            ZSMTPClient::ParseReply(pending.Data(), pending.Size(), &replyCode, kept, kSmtpMaxLines,
                                    &count, &consumed)) {
            if (code) *code = replyCode;
            // Index of the last kept line: a count of 3 gives 2, while 32 or more gives 31, the
            // last slot, so *lineCount never exceeds 32.
            int32_t last = count < kSmtpMaxLines ? count - 1 : kSmtpMaxLines - 1;
            if (status) *status = last >= 0 ? kept[last] : ZString();
            if (lineCount) *lineCount = last + 1;
            // Bytes after the reply stay for the next call, which tries them before it reads.
            pending = pending.Slice(consumed, pending.Size());
            return true;
        }
        // Stands after the parse, so the data of the 63rd read is still tried before giving up;
        // that bounds the input to 63 * 4096 = 258048 bytes per call.
        if (reads >= kSmtpMaxReads) return false;
        int32_t n = ReadSome(buffer, int32_t(sizeof buffer), timeoutMs);
        if (n < 1) return false;
        EMProtocol::AppendTranscriptLines(transcript, "S: ", buffer, n, nullptr);
        // Old bytes first, then the new: 100 pending and 50 read make 150. On a failed allocation
        // pending keeps what it had.
        ZBytes joined = ZBytes::WithSize(pending.Size() + n, false);
        if (joined.IsNull()) return false;
        if (pending.Size() > 0)
            memcpy(joined.WritableData(), pending.Data(), size_t(pending.Size()));
        memcpy(joined.WritableData() + pending.Size(), buffer, size_t(n));
        pending = joined;
    }
}
