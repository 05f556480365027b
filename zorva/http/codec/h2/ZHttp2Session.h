// ZHttp2Session: the client side of one HTTP/2 connection (RFC 7540) as a
// frame state machine that never touches a socket. The owner builds it in
// place, calls Start, opens one stream per request, feeds it every block of
// bytes read from the connection, drains the events, and writes every chunk
// TakeOutput gives, in order and completely.
//
// The session guards itself: 16 stream slots, received frames of at most
// 16384 octets, 32 MiB of unprocessed input, 1 MiB header blocks, 1024
// queued output chunks; floods of RST_STREAM, PING or SETTINGS (more than
// 256 of a kind in the session's life; acknowledgements are not counted)
// and CONTINUATION (more than 16 in one block) end it with GOAWAY
// ENHANCE_YOUR_CALM: each costs work (an answer, a table) and moves no
// stream on. Once dead it refuses Feed, OpenStream and
// SendData, but still hands out the output and events already queued, so
// the final GOAWAY can be written and the last events read.
//
// One thread at a time; no locks.
#pragma once

#include "ZBytes.h"
#include "ZHpackTable.h"
#include "ZHttp2Event.h"
#include "ZHttp2Frame.h"
#include "ZHttp2Header.h"
#include "ZHttp2Stream.h"

#include <cstdint>

struct ZHttp2QueuedEvent;

class ZHttp2Session {
public:
    static constexpr uint32_t kMaxStreams = 16;
    static constexpr uint32_t kMaxReceivedFrame = 16384;
    static constexpr uint32_t kMaxInput = 0x2000000;           // 32 MiB unprocessed
    static constexpr uint32_t kMaxHeaderBlock = 0x100000;      // 1 MiB received
    static constexpr uint32_t kMaxSentHeaderBlock = 0x1000000; // 16 MiB
    static constexpr uint32_t kMaxOutputChunks = 1024;
    // DATA never fills the last chunks of the queue: they stay free for the
    // control frames a Feed may have to answer with.
    static constexpr uint32_t kControlChunkReserve = 64;
    static constexpr uint32_t kMaxRstStreams = 256;
    static constexpr uint32_t kMaxPings = 256;
    static constexpr uint32_t kMaxSettings = 256;
    static constexpr uint32_t kMaxContinuations = 16;
    // The protocol's window until a peer says otherwise: our send windows
    // start there.
    static constexpr int64_t kDefaultWindow = 65535;
    // What we let the peer send ahead: each stream's window, announced in
    // our SETTINGS, and the connection's, opened by a WINDOW_UPDATE right
    // after them. At 65535 a large body spent most of its time waiting for
    // our WINDOW_UPDATEs; these bound what one connection can have in
    // flight towards us. A window is topped up to its size once half of
    // it is used.
    static constexpr int64_t kStreamReceiveWindow = 8 << 20;
    static constexpr int64_t kConnectionReceiveWindow = 16 << 20;

    ZHttp2Session();
    ~ZHttp2Session();
    ZHttp2Session(const ZHttp2Session&) = delete;
    ZHttp2Session& operator=(const ZHttp2Session&) = delete;

    // Queues the 24-octet connection preface, our SETTINGS (initial window
    // kStreamReceiveWindow, at most 16 concurrent streams) and the
    // WINDOW_UPDATE that opens the connection window to
    // kConnectionReceiveWindow. Call once, first; false when already
    // started or the frames could not be queued (dead).
    bool Start();

    // Buffers the bytes and handles every complete frame. True: accepted,
    // possibly leaving a partial frame buffered (a length of 0 is true at
    // once). False: the session cannot continue (not started, dead, null
    // data, more than 32 MiB unprocessed, an oversized or failing frame);
    // the owner then sends its own GOAWAY and gives up the connection.
    bool Feed(const uint8_t* data, uint32_t length);

    // Opens the next client stream (1, 3, 5 ...) and queues its HEADERS and
    // CONTINUATION frames; END_STREAM when the request has no body. Returns
    // the stream id, or 0 with nothing changed when the session is not
    // started, dead or going away, when count > 0 and the list is null, the
    // peer's concurrent-stream limit is reached, the ids are used up, no slot
    // is free (a closed one is reused), or the block cannot be encoded (over
    // 16 MiB, no memory). Fields without a name are skipped; sensitive ones
    // and credentials are never added to the encoder table.
    int32_t OpenStream(const ZHttp2Header* headers, int32_t count, bool endStream);

    // Queues DATA frames for as much of the data as the send windows (and the
    // output queue) allow and returns how many bytes that was, possibly 0;
    // the caller offers the rest again later. END_STREAM goes out only with
    // the last byte. Length 0 with endStream queues one empty DATA frame
    // with END_STREAM and returns 0. Nothing happens (0) for a dead session,
    // a stream not in the table or whose sending side is done, null data
    // with a length, or length 0 without endStream.
    uint32_t SendData(uint32_t streamId, const uint8_t* data, uint32_t length, bool endStream);

    // Moves the oldest event into *event (built once by the caller, reused).
    // False when none is queued.
    bool NextEvent(ZHttp2Event* event);

    // Removes and returns the oldest queued frame (or the preface); empty
    // when nothing is queued.
    ZBytes TakeOutput();

    // Queues GOAWAY with the highest stream id of any slot in use (0 when
    // none), the code and the message as debug data, and marks the session
    // dead. Every call queues a frame, also on a dead session.
    void GoAway(int32_t errorCode, const char* message);

    // Marks the stream closed, when it is in the table, and queues
    // RST_STREAM with the code in any case; stream 0 does nothing. False when
    // the frame could not be queued (the session is then dead).
    bool ResetStream(uint32_t streamId, int32_t errorCode);

    // Slots in use whose stream is not closed.
    int32_t ActiveStreamCount() const;

    // --- State the HTTP client reads
    bool IsStarted() const { return m_started; }
    bool IsDead() const { return m_dead; }
    // The peer's first SETTINGS have been applied.
    bool SettingsReceived() const { return m_settingsReceived; }
    uint32_t PeerMaxConcurrentStreams() const { return m_peerMaxConcurrentStreams; }
    // A GOAWAY arrived. With error 0 the session stays alive for the streams
    // up to GoAwayLastStreamId (31 bits) but opens no new ones.
    bool GoAwayReceived() const { return m_goAwayReceived; }
    uint32_t GoAwayLastStreamId() const { return m_goAwayLastStreamId; }
    // The slot of a stream, or null when the id has no slot.
    const ZHttp2Stream* Stream(uint32_t streamId) const;
    int64_t ConnectionReceiveWindow() const { return m_connectionReceiveWindow; }
    uint32_t OutputCount() const { return m_outputCount; }
    uint32_t EventCount() const { return m_eventCount; }

private:
    // Framing and dispatch (ZHttp2SessionFeed.cpp)
    bool AppendInput(const uint8_t* data, uint32_t length);
    bool ProcessFrames(const uint8_t* data, uint32_t length, uint32_t* consumed);
    bool ProcessFrame(uint8_t type, uint8_t flags, uint32_t streamId, const uint8_t* payload,
                      uint32_t length);
    // DATA and windows (ZHttp2ReceiveData.cpp)
    bool ReceiveData(uint8_t flags, uint32_t streamId, const uint8_t* payload, uint32_t length);
    bool ChargeConnection(uint32_t length);
    bool TopUpWindows(ZHttp2Stream* stream);
    bool ReceiveWindowUpdate(uint32_t streamId, const uint8_t* payload, uint32_t length);
    // Header blocks (ZHttp2ReceiveHeaders.cpp)
    bool ReceiveHeaders(uint8_t flags, uint32_t streamId, const uint8_t* payload, uint32_t length);
    bool ReceivePushPromise(uint8_t flags, uint32_t streamId, const uint8_t* payload,
                            uint32_t length);
    bool ReceiveContinuation(uint8_t flags, uint32_t streamId, const uint8_t* payload,
                             uint32_t length);
    bool StartHeaderBlock(uint8_t flags, const uint8_t* fragment, uint32_t length);
    bool AppendHeaderFragment(const uint8_t* fragment, uint32_t length);
    bool FinishHeaderBlock();
    bool DecodeHeaderBlock(const uint8_t* block, uint32_t length);
    void CloseHeaderBlock();
    // Control frames (ZHttp2ReceiveControl.cpp)
    bool ReceivePriority(uint32_t streamId, const uint8_t* payload, uint32_t length);
    bool ReceiveRstStream(uint32_t streamId, const uint8_t* payload, uint32_t length);
    bool ReceiveSettings(uint8_t flags, uint32_t streamId, const uint8_t* payload, uint32_t length);
    bool ApplySetting(uint16_t id, uint32_t value);
    bool ReceivePing(uint8_t flags, uint32_t streamId, const uint8_t* payload, uint32_t length);
    bool ReceiveGoAway(uint32_t streamId, const uint8_t* payload, uint32_t length);
    // Sending (ZHttp2SessionSend.cpp)
    bool SendSettings();
    bool SendHeaders(uint32_t streamId, const ZBytes& block, bool endStream);
    uint32_t FragmentSize() const;
    void FinishSending(ZHttp2Stream* stream);
    // Queues and slots (ZHttp2SessionQueues.cpp, ZHttp2Session.cpp)
    bool QueueOutput(ZBytes&& chunk);
    bool PushEvent(int32_t kind, uint32_t streamId, int32_t value);
    bool AppendEvent(ZHttp2QueuedEvent* event);
    ZHttp2Stream* FindStream(uint32_t streamId);
    ZHttp2Stream* PickSlot(uint32_t streamId);
    void ClaimSlot(ZHttp2Stream* slot, uint32_t streamId);
    ZHttp2Stream* AcquireStream(uint32_t streamId);
    // An id at or below the highest of its kind this session has known
    // (opened by us, or promised by the peer) that has left the table.
    bool IsRetired(uint32_t streamId) const;

    bool m_started = false;
    bool m_dead = false;
    bool m_prefaceDone = false;
    int32_t m_nextStreamId = 0; // no longer positive: ids used up
    int64_t m_connectionReceiveWindow = kDefaultWindow;
    int64_t m_connectionSendWindow = kDefaultWindow;
    uint32_t m_peerInitialWindowSize = 65535;
    uint32_t m_peerMaxFrameSize = 16384;
    uint32_t m_peerMaxConcurrentStreams = 16;
    bool m_settingsReceived = false;

    // Unprocessed input: m_inputLength bytes from m_inputStart.
    uint8_t* m_input = nullptr;
    uint32_t m_inputCapacity = 0;
    uint32_t m_inputLength = 0;
    uint32_t m_inputStart = 0;

    // Output: a ring of whole frames.
    ZBytes m_output[kMaxOutputChunks];
    uint32_t m_outputHead = 0;
    uint32_t m_outputCount = 0;

    ZHttp2Stream m_streams[kMaxStreams];

    ZHttp2QueuedEvent* m_eventHead = nullptr;
    ZHttp2QueuedEvent* m_eventTail = nullptr;
    uint32_t m_eventCount = 0;

    ZHpackTable m_encoder;
    ZHpackTable m_decoder;

    // The header block being received (stream 0: none open).
    uint32_t m_blockStreamId = 0;
    int32_t m_blockKind = 0; // kZHttp2EventHeaders or kZHttp2EventPushPromise
    uint32_t m_blockPromisedId = 0;
    bool m_blockEndStream = false;
    bool m_blockClosesStream = false; // its END_STREAM closed the stream
    bool m_blockDiscard = false;      // decoded for the table only: the stream is gone
    uint8_t* m_block = nullptr;
    uint32_t m_blockLength = 0;
    uint32_t m_blockCapacity = 0;
    bool m_blockOverflow = false;
    uint32_t m_continuationCount = 0;
    uint32_t m_rstStreamCount = 0;
    uint32_t m_pingCount = 0;     // PINGs to acknowledge
    uint32_t m_settingsCount = 0; // SETTINGS to apply and acknowledge

    bool m_goAwayReceived = false;
    uint32_t m_goAwayLastStreamId = kZHttp2StreamIdMask;
    uint32_t m_highestOpenedId = 0;
    uint32_t m_highestPromisedId = 0;
    // Where a received block is decoded before its fields move to an event.
    ZHttp2Header m_fields[ZHttp2Event::kMaxHeaders];
};
