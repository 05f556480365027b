#!/usr/bin/python3
"""Writes the OCSP response corpus used by the OCSP tests.

A CA, a leaf it issued and a set of responses built with cryptography's
OCSP builder, each with the outcome expected at the tests' fixed time
(2030-01-01). Where a response is signed correctly, the status that
`openssl ocsp` reports for it is recorded beside ours.

Usage: tools/gen_ocsp_responses.py <output directory>
"""
import datetime
import json
import os
import subprocess
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509 import ocsp
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

OUT = sys.argv[1]
D = datetime.datetime


def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])


def cert(subject, key, issuer, issuer_key, ca, eku=None):
    b = (x509.CertificateBuilder().subject_name(name(subject)).issuer_name(name(issuer))
         .public_key(key.public_key()).serial_number(x509.random_serial_number())
         .not_valid_before(D(2024, 1, 1)).not_valid_after(D(2044, 12, 31))
         .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if eku is not None:
        b = b.add_extension(x509.ExtendedKeyUsage(eku), critical=False)
    return b.sign(issuer_key, hashes.SHA256())


def der(obj):
    return obj.public_bytes(serialization.Encoding.DER)


def main():
    os.makedirs(OUT, exist_ok=True)
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = cert("OCSP test CA", ca_key, "OCSP test CA", ca_key, True)
    leaf = cert("leaf.example.test", ec.generate_private_key(ec.SECP256R1()), "OCSP test CA",
                ca_key, False)
    other = cert("other.example.test", ec.generate_private_key(ec.SECP256R1()), "OCSP test CA",
                 ca_key, False)
    resp_key = ec.generate_private_key(ec.SECP384R1())
    delegate = cert("OCSP responder", resp_key, "OCSP test CA", ca_key, False,
                    eku=[ExtendedKeyUsageOID.OCSP_SIGNING])
    no_eku = cert("OCSP responder", resp_key, "OCSP test CA", ca_key, False)
    any_eku = cert("OCSP responder", resp_key, "OCSP test CA", ca_key, False,
                   eku=[x509.ObjectIdentifier("2.5.29.37.0")])
    for label, c in (("ca", ca), ("leaf", leaf)):
        with open(os.path.join(OUT, label + ".der"), "wb") as f:
            f.write(der(c))
        with open(os.path.join(OUT, label + ".pem"), "wb") as f:
            f.write(c.public_bytes(serialization.Encoding.PEM))

    cases = []

    def build(label, status=ocsp.OCSPCertStatus.GOOD, target=leaf, this=D(2026, 1, 1),
              nxt=D(2036, 1, 1), signer=(ca, ca_key), certs=None, by=ocsp.OCSPResponderEncoding.NAME,
              cert_id_hash=hashes.SHA1(), nonce=None, expect=(True, 0, 1)):
        b = ocsp.OCSPResponseBuilder().add_response(
            cert=target, issuer=ca, algorithm=cert_id_hash, cert_status=status,
            this_update=this, next_update=nxt,
            revocation_time=D(2025, 6, 1) if status == ocsp.OCSPCertStatus.REVOKED else None,
            revocation_reason=None).responder_id(by, signer[0])
        if certs:
            b = b.certificates(certs)
        if nonce is not None:
            b = b.add_extension(x509.OCSPNonce(b"0123456789abcdef"), critical=nonce)
        r = b.sign(signer[1], hashes.SHA256())
        write(label, r.public_bytes(serialization.Encoding.DER), expect,
              "-sha256" if isinstance(cert_id_hash, hashes.SHA256) else "-sha1")

    def write(label, data, expect, digest="-sha1"):
        path = os.path.join(OUT, label + ".der")
        with open(path, "wb") as f:
            f.write(data)
        ok, status, step = expect
        case = dict(name=label, ok=ok, status=status if ok else -1, step=step)
        if ok:
            r = subprocess.run(["openssl", "ocsp", "-respin", path, "-issuer",
                                os.path.join(OUT, "ca.pem"), digest, "-cert", os.path.join(OUT, "leaf.pem"),
                                "-CAfile", os.path.join(OUT, "ca.pem"), "-no_nonce",
                                "-attime", "1893456000"], capture_output=True, text=True)
            lines = [l for l in r.stdout.splitlines() if l.startswith(os.path.join(OUT, "leaf.pem"))]
            case["openssl"] = lines[0].split(": ", 1)[1] if lines else r.stdout + r.stderr
        cases.append(case)

    S = ocsp.OCSPCertStatus
    build("good", expect=(True, 0, 0))
    build("revoked", status=S.REVOKED, expect=(True, 1, 0))
    build("unknown", status=S.UNKNOWN, expect=(True, 2, 0))
    build("by-key", by=ocsp.OCSPResponderEncoding.HASH, expect=(True, 0, 0))
    build("cert-id-sha256", cert_id_hash=hashes.SHA256(), expect=(True, 0, 0))
    build("no-next-update", nxt=None, expect=(True, 0, 0))
    build("delegated", signer=(delegate, resp_key), certs=[delegate], expect=(True, 0, 0))
    build("delegated-no-eku", signer=(no_eku, resp_key), certs=[no_eku], expect=(False, -1, 5))
    build("delegated-any-eku", signer=(any_eku, resp_key), certs=[any_eku],
          expect=(False, -1, 5))
    build("delegated-not-sent", signer=(delegate, resp_key), expect=(False, -1, 5))
    build("other-serial", target=other, expect=(False, -1, 3))
    build("stale", this=D(2028, 1, 1), nxt=D(2029, 1, 1), expect=(False, -1, 4))
    build("not-yet-valid", this=D(2031, 1, 1), expect=(False, -1, 4))
    build("critical-nonce", nonce=True, expect=(False, -1, 1))
    build("plain-nonce", nonce=False, expect=(True, 0, 0))
    try_later = ocsp.OCSPResponseBuilder.build_unsuccessful(
        ocsp.OCSPResponseStatus.TRY_LATER).public_bytes(serialization.Encoding.DER)
    # The bare form is 5 bytes, below the 8 a response must have.
    write("try-later", try_later, (False, -1, 1))
    write("try-later-padded", try_later + b"\0\0\0", (False, -1, 2))
    with open(os.path.join(OUT, "cases.json"), "w") as f:
        json.dump(cases, f, indent=1)
        f.write("\n")


main()
