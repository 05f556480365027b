# A scripted HTTP/2 server on python3-h2, talking to the test over a pipe in
# lock step: each line read is the hex of the client's bytes (possibly
# none), each line written the hex of everything the server sends back.
#
# Before it reads the client's bytes the server sends what its windows allow
# (one frame per stream), so DATA is still in flight when a RST_STREAM of
# the client crosses it.
#
# Paths: /size/N answers N bytes of the pattern; /lagging/N the same in
# frames of 1024 bytes right after the request, then of 4096 bytes only
# before the client's next bytes are read; /upload checks that the
# request body is the pattern and answers "ok <length>"; /echo answers with
# the request's regular fields as response fields and the whole request list
# as the body; /interim answers 103, 200, a body and trailers; /push pushes
# /pushed first; /windows answers how much the server may send now on the
# stream and on the connection, as "<stream> <connection>".
import sys
import h2.config
import h2.connection
import h2.events
import h2.exceptions
import h2.settings

PATTERN = bytes((i * 31 + 7) & 255 for i in range(256))


def pattern(offset, n):
    start = offset % 256
    reps = (start + n) // 256 + 1
    return (PATTERN * reps)[start:start + n]


class Server:
    def __init__(self, table_sizes):
        config = h2.config.H2Configuration(client_side=False, header_encoding=None)
        self.conn = h2.connection.H2Connection(config=config)
        self.conn.initiate_connection()
        self.pending = {}   # stream -> [body, sent, trailers, frame size, lagging]
        self.uploads = {}   # stream -> received length, or -1 once wrong
        self.requests = 0
        self.table_sizes = table_sizes

    def respond(self, sid, headers, body, trailers=None, frame=1 << 24, lagging=False):
        self.conn.send_headers(sid, headers, end_stream=not body and not trailers)
        if body or trailers:
            self.pending[sid] = [body, 0, trailers, frame, lagging]

    def request(self, sid, headers, ended):
        path = dict(headers)[b':path'].decode()
        self.requests += 1
        if self.table_sizes and self.requests % 997 == 0:
            size = self.table_sizes[(self.requests // 997) % len(self.table_sizes)]
            self.conn.update_settings({h2.settings.SettingCodes.HEADER_TABLE_SIZE: size})
        if path.startswith('/size/'):
            n = int(path[6:])
            self.respond(sid, [(b':status', b'200'), (b'content-length', str(n).encode())],
                         pattern(0, n))
        elif path.startswith('/lagging/'):
            n = int(path[9:])
            self.respond(sid, [(b':status', b'200')], pattern(0, n), frame=4096, lagging=True)
        elif path == '/upload':
            self.uploads[sid] = 0
            if ended:
                self.finish_upload(sid)
        elif path == '/echo':
            regular = [(n, v) for n, v in headers if not n.startswith(b':')]
            body = b'\n'.join(n + b'\t' + v for n, v in headers)
            self.respond(sid, [(b':status', b'200')] + regular, body)
        elif path == '/windows':
            body = b'%d %d' % (self.conn.local_flow_control_window(sid),
                               self.conn.outbound_flow_control_window)
            self.respond(sid, [(b':status', b'200')], body)
        elif path == '/interim':
            self.conn.send_headers(sid, [(b':status', b'103'), (b'link', b'</a.css>')])
            self.respond(sid, [(b':status', b'200')], b'interim body',
                         [(b'x-trailer', b'done')])
        elif path == '/push':
            pushed = self.conn.get_next_available_stream_id()
            self.conn.push_stream(sid, pushed, [(b':method', b'GET'), (b':scheme', b'https'),
                                                 (b':authority', b'peer.test'),
                                                 (b':path', b'/pushed')])
            self.respond(pushed, [(b':status', b'200')], b'pushed body')
            self.respond(sid, [(b':status', b'200')], b'main body')
        else:
            self.respond(sid, [(b':status', b'404')], b'')

    def finish_upload(self, sid):
        n = self.uploads.pop(sid)
        answer = b'ok %d' % n if n >= 0 else b'bad'
        self.respond(sid, [(b':status', b'200')], answer)

    def data(self, event):
        sid = event.stream_id
        self.conn.acknowledge_received_data(event.flow_controlled_length, sid)
        n = self.uploads.get(sid)
        if n is None:
            return
        if n >= 0 and event.data == pattern(n, len(event.data)):
            self.uploads[sid] = n + len(event.data)
        else:
            self.uploads[sid] = -1

    def pump(self, before_reading):
        for sid in list(self.pending):
            body, sent, trailers, frame, lagging = self.pending[sid]
            if lagging and before_reading != (sent > 0):
                continue
            if lagging and sent == 0:
                frame = 1024
            try:
                room = min(self.conn.local_flow_control_window(sid), frame,
                           self.conn.max_outbound_frame_size, len(body) - sent)
                if room > 0:
                    end = sent + room == len(body) and not trailers
                    self.conn.send_data(sid, body[sent:sent + room], end_stream=end)
                    sent += room
                    self.pending[sid][1] = sent
                if sent == len(body):
                    if trailers:
                        self.conn.send_headers(sid, trailers, end_stream=True)
                    del self.pending[sid]
            except h2.exceptions.StreamClosedError:
                del self.pending[sid]

    def receive(self, data):
        for event in self.conn.receive_data(data):
            if isinstance(event, h2.events.RequestReceived):
                ended = event.stream_ended is not None
                self.request(event.stream_id, event.headers, ended)
            elif isinstance(event, h2.events.DataReceived):
                self.data(event)
                if event.stream_ended is not None and event.stream_id in self.uploads:
                    self.finish_upload(event.stream_id)
            elif isinstance(event, h2.events.StreamReset):
                self.pending.pop(event.stream_id, None)
                self.uploads.pop(event.stream_id, None)


def main():
    sizes = [int(s) for s in sys.argv[1].split(',')] if len(sys.argv) > 1 else []
    server = Server(sizes)
    for line in sys.stdin.buffer:
        server.pump(True)
        server.receive(bytes.fromhex(line.strip().decode()))
        server.pump(False)
        sys.stdout.write(server.conn.data_to_send().hex() + '\n')
        sys.stdout.flush()


main()
