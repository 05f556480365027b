#!/usr/bin/python3
# A scripted TLS 1.2 server (ECDHE, AES-128-GCM, SHA-256 PRF) for the
# client's edge cases: each scenario spoils one step of a sound handshake.
# Usage: tls12_peer.py PORT CERT.der KEY.pem SCENARIO
# Answers connections until killed; after the handshake it echoes one
# application record (opened at client sequence number 1) back.
import hashlib, hmac, socket, struct, sys
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

port, cert_path, key_path, scenario = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
cert = open(cert_path, 'rb').read()
key = serialization.load_pem_private_key(open(key_path, 'rb').read(), None)
is_rsa = isinstance(key, rsa.RSAPrivateKey)

def prf(secret, label, seed, n):
    out, a, seed = b'', label + seed, label + seed
    while len(out) < n:
        a = hmac.new(secret, a, hashlib.sha256).digest()
        out += hmac.new(secret, a + seed, hashlib.sha256).digest()
    return out[:n]

def record(kind, body):
    return bytes([kind, 3, 3]) + struct.pack('>H', len(body)) + body

def message(kind, body):
    return bytes([kind]) + struct.pack('>I', len(body))[1:] + body

def read_exact(conn, n):
    data = b''
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data

def read_record(conn):
    head = read_exact(conn, 5)
    return head[0], read_exact(conn, struct.unpack('>H', head[3:5])[0])

def seal(key_, salt, seq, kind, data):
    explicit = struct.pack('>Q', seq)
    ad = explicit + bytes([kind, 3, 3]) + struct.pack('>H', len(data))
    return explicit + AESGCM(key_).encrypt(salt + explicit, data, ad)

def open_(key_, salt, seq, kind, body):
    plain_len = len(body) - 24
    ad = struct.pack('>Q', seq) + bytes([kind, 3, 3]) + struct.pack('>H', plain_len)
    return AESGCM(key_).decrypt(salt + body[:8], body[8:], ad)

def warning():
    return record(21, bytes([1, 112]))  # unrecognized_name as a warning

def handshake(conn):
    kind, hello = read_record(conn)
    client_random = hello[6:38]
    server_random = bytes(range(24)) + (b'DOWNGRD\x01' if scenario == 'sentinel' else b'12345678')
    suite = 0xC02F if (is_rsa or scenario == 'ecdsa-under-rsa-suite') else 0xC02B
    transcript = hello
    sh = message(2, b'\x03\x03' + server_random + b'\x00' + struct.pack('>H', suite) + b'\x00')
    ct = message(11, struct.pack('>I', len(cert) + 3)[1:] + struct.pack('>I', len(cert))[1:] + cert)
    eph = ec.generate_private_key(ec.SECP256R1())
    point = eph.public_key().public_bytes(serialization.Encoding.X962,
                                          serialization.PublicFormat.UncompressedPoint)
    group = 0x0017
    if scenario == 'x25519':
        group, point = 0x001D, bytes(32)
    params = b'\x03' + struct.pack('>H', group) + bytes([len(point)]) + point
    signed = client_random + server_random + params
    if is_rsa:
        scheme = 0x0804
        sig = key.sign(signed, padding.PSS(padding.MGF1(hashes.SHA256()), 32), hashes.SHA256())
    else:
        scheme = 0x0403
        sig = key.sign(signed, ec.ECDSA(hashes.SHA256()))
    if scenario == 'bad-signature':
        sig = sig[:-1] + bytes([sig[-1] ^ 1])
    ske = message(12, params + struct.pack('>HH', scheme, len(sig)) + sig)
    shd = message(14, b'')
    flight = [sh, ct, ske, shd]
    if scenario == 'done-before-ske':
        flight = [sh, ct, shd, ske]
    if scenario == 'no-certificate':
        flight = [sh, ske, shd]
    alerts = {'four-alerts-flight': 4, 'five-alerts-flight': 5}.get(scenario, 0)
    conn.sendall(warning() * alerts + b''.join(record(22, m) for m in flight))
    transcript += b''.join(flight)

    kind, cke = read_record(conn)
    transcript += cke
    client_point = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), cke[5:])
    pre = eph.exchange(ec.ECDH(), client_point)
    master = prf(pre, b'master secret', client_random + server_random, 48)
    block = prf(master, b'key expansion', server_random + client_random, 40)
    ckey, skey, csalt, ssalt = block[:16], block[16:32], block[32:36], block[36:40]
    kind, ccs = read_record(conn)
    kind, fin = read_record(conn)
    plain = open_(ckey, csalt, 0, 22, fin)
    expect = prf(master, b'client finished', hashlib.sha256(transcript).digest(), 12)
    if plain != b'\x14\x00\x00\x0c' + expect:
        raise ValueError('client Finished')
    transcript += plain
    verify = prf(master, b'server finished', hashlib.sha256(transcript).digest(), 12)
    finished = b'\x14\x00\x00\x0c' + verify
    if scenario == 'finished-41':
        finished += b'\x00'
    reply_alerts = {'four-alerts-reply': 4, 'five-alerts-reply': 5}.get(scenario, 0)
    before = reply_alerts // 2
    out = warning() * before + record(20, b'\x01')
    seq = 0
    for _ in range(reply_alerts - before):
        out += record(21, seal(skey, ssalt, seq, 21, bytes([1, 112])))
        seq += 1
    out += record(22, seal(skey, ssalt, seq, 22, finished))
    conn.sendall(out)
    seq += 1
    kind, body = read_record(conn)
    data = open_(ckey, csalt, 1, 23, body)
    conn.sendall(record(23, seal(skey, ssalt, seq, 23, data[::-1])))

server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(('127.0.0.1', port))
server.listen(4)
while True:
    conn, _ = server.accept()
    try:
        handshake(conn)
    except Exception as error:
        print('peer:', scenario, type(error).__name__, error, flush=True)
    conn.close()
