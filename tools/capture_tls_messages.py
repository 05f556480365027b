#!/usr/bin/env python3
"""Captures real TLS 1.3 handshake messages for the codec tests.

Runs `openssl s_server -trace` and `openssl s_client -msg` against each
other on 127.0.0.1 (a free port), with ALPN, a CertificateRequest, a
stapled OCSP response and, after the handshake, the server's tickets and two
KeyUpdates (s_server's "k" and "K" commands). The messages s_client prints
(decrypted, each with its handshake header) are written as JSON. Run once;
the output is committed:

    python3 tools/capture_tls_messages.py tests/zorva/net/tls/data/openssl-messages.json
"""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import time


def run(*args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_pki(folder):
    """A P-256 CA, a leaf for localhost and an OCSP response saying "good"."""
    conf = os.path.join(folder, "leaf.ext")
    with open(conf, "w") as f:
        f.write("subjectAltName=DNS:localhost\nauthorityInfoAccess=OCSP;URI:http://127.0.0.1/\n")
    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-keyout", "ca.key", "-out", "ca.pem", "-subj", "/CN=Capture CA", "-days", "30", cwd=folder)
    run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-keyout", "leaf.key", "-out", "leaf.csr", "-subj", "/CN=localhost", cwd=folder)
    run("openssl", "x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "leaf.pem", "-days", "30", "-extfile", conf, cwd=folder)
    serial = subprocess.run(["openssl", "x509", "-in", "leaf.pem", "-noout", "-serial"], cwd=folder,
                            check=True, capture_output=True, text=True).stdout.split("=")[1].strip()
    with open(os.path.join(folder, "index.txt"), "w") as f:
        f.write(f"V\t491231235959Z\t\t{serial}\tunknown\t/CN=localhost\n")
    run("openssl", "ocsp", "-issuer", "ca.pem", "-cert", "leaf.pem", "-reqout", "req.der", cwd=folder)
    run("openssl", "ocsp", "-index", "index.txt", "-rsigner", "ca.pem", "-rkey", "ca.key", "-CA",
        "ca.pem", "-reqin", "req.der", "-respout", "ocsp.der", "-ndays", "30", cwd=folder)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def parse_messages(text):
    """The handshake messages s_client -msg printed as received ("<<<")."""
    messages, current = [], None
    for line in text.splitlines():
        m = re.match(r"<<< TLS 1\.3, Handshake \[length ([0-9a-f]+)\], (\w+)", line)
        if m:
            current = {"name": m.group(2), "hex": ""}
            messages.append(current)
            continue
        if line.startswith(("<<<", ">>>")) or not line.startswith("    "):
            current = None
            continue
        if current is not None:
            current["hex"] += "".join(line.split())
    return messages


def main(out_path):
    with tempfile.TemporaryDirectory() as folder:
        make_pki(folder)
        port = free_port()
        server = subprocess.Popen(
            ["openssl", "s_server", "-accept", f"127.0.0.1:{port}", "-cert", "leaf.pem", "-key",
             "leaf.key", "-cert_chain", "ca.pem", "-tls1_3", "-alpn", "imap", "-status_file",
             "ocsp.der", "-verify", "1", "-CAfile", "ca.pem", "-trace"],
            cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        client = subprocess.Popen(
            ["openssl", "s_client", "-connect", f"127.0.0.1:{port}", "-tls1_3", "-alpn", "imap",
             "-status", "-msg", "-ign_eof", "-servername", "localhost"],
            cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        time.sleep(1.0)
        for command in (b"k\n", b"K\n"):
            server.stdin.write(command)
            server.stdin.flush()
            time.sleep(0.5)
        client.stdin.write(b"ping\n")
        client.stdin.flush()
        time.sleep(0.5)
        server.stdin.write(b"Q\n")
        server.stdin.flush()
        output = client.communicate(timeout=10)[0].decode(errors="replace")
        server.wait(timeout=10)
    version = subprocess.run(["openssl", "version"], capture_output=True, text=True).stdout.strip()
    data = {"about": "Handshake messages received by openssl s_client -msg from openssl "
                     "s_server -trace (ALPN imap, CertificateRequest, stapled OCSP, tickets, "
                     "KeyUpdate k and K), captured by tools/capture_tls_messages.py",
            "openssl": version, "messages": parse_messages(output)}
    with open(out_path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/zorva/net/tls/data/openssl-messages.json")
