"""A TCP proxy in front of a plain IMAP server that breaks one FETCH.

usage: imap_cut_proxy.py PORT TARGET_PORT MODE WHOLE
Relays byte for byte. Once the client has asked for message bodies
(BODY.PEEK[]), the server's answers pass until WHOLE FETCH commands were
completed and 40 bytes more; then MODE:
  cut    ends the stream to the client
  stall  forwards nothing more and keeps both open until the client leaves
Only one FETCH is broken; later connections are relayed whole.
"""
import socket
import sys
import threading

MARK = b" OK Fetch completed"
broken = threading.Event()


def shut_both(*socks):
    for s in socks:
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def client_to_server(client, server, armed):
    try:
        while True:
            data = client.recv(65536)
            if not data:
                break
            if b"BODY.PEEK[]" in data:
                armed.set()
            server.sendall(data)
    except OSError:
        pass
    shut_both(client, server)


def server_to_client(client, server, armed, mode, whole):
    seen, tail = 0, b""
    try:
        while True:
            data = server.recv(65536)
            if not data:
                break
            if broken.is_set() or not armed.is_set():
                client.sendall(data)
                continue
            scan = tail + data
            at, cut_at = 0, -1
            while True:
                at = scan.find(MARK, at)
                if at < 0:
                    break
                if at + len(MARK) > len(tail):
                    seen += 1
                    if seen == whole:
                        cut_at = at + len(MARK) + 40 - len(tail)
                        break
                at += 1
            if cut_at < 0:
                client.sendall(data)
                tail = scan[-(len(MARK) - 1):]
                continue
            broken.set()
            client.sendall(data[:max(cut_at, 0)])
            if mode == "cut":  # end of stream, without a reset that would drop what was sent
                client.shutdown(socket.SHUT_WR)
            while server.recv(65536):  # the server's bytes go nowhere until the client leaves
                pass
            break
    except OSError:
        pass
    shut_both(client, server)


def relay(client, target, mode, whole):
    server = socket.create_connection(("127.0.0.1", target))
    armed = threading.Event()
    up = threading.Thread(target=client_to_server, args=(client, server, armed), daemon=True)
    up.start()
    server_to_client(client, server, armed, mode, whole)
    up.join(5)
    client.close()
    server.close()


def main():
    port, target, mode, whole = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(8)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=relay, args=(conn, target, mode, whole), daemon=True).start()


main()
