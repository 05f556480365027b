#!/usr/bin/env python3
"""Writes the certificates and keys of the scripted TLS peer of the tests.

For each key type (Ed25519, P-256) a self-signed root CA and a leaf for
"localhost" and 127.0.0.1 issued by it, valid for a century so the fixture
never expires; the leaf's private key as hex (the Ed25519 seed, the P-256
scalar). Also roots.pem with both roots. And a deep chain for stack
measurements: RSA-4096 root and intermediate above a P-256 leaf
(rsa4096-*). Sets already written are kept. Run once; the output is committed:

    python3 tools/gen_tls_peer_credentials.py tests/zorva/net/tls/data/peer
"""
import datetime
import ipaddress
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, ed25519, rsa
from cryptography.x509.oid import NameOID

NOT_BEFORE = datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)
NOT_AFTER = datetime.datetime(2124, 1, 1, tzinfo=datetime.timezone.utc)


def name(common):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common)])


def certificate(subject, subject_key, issuer, issuer_key, ca, digest):
    builder = (x509.CertificateBuilder()
               .subject_name(name(subject)).issuer_name(name(issuer))
               .public_key(subject_key.public_key())
               .serial_number(x509.random_serial_number())
               .not_valid_before(NOT_BEFORE).not_valid_after(NOT_AFTER)
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if ca:
        builder = builder.add_extension(x509.KeyUsage(
            digital_signature=True, content_commitment=False, key_encipherment=False,
            data_encipherment=False, key_agreement=False, key_cert_sign=True, crl_sign=True,
            encipher_only=False, decipher_only=False), critical=True)
    else:
        builder = builder.add_extension(x509.SubjectAlternativeName([
            x509.DNSName("localhost"), x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
            critical=False)
        builder = builder.add_extension(
            x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
    return builder.sign(issuer_key, digest)


def private_hex(key):
    if isinstance(key, ed25519.Ed25519PrivateKey):
        raw = key.private_bytes(serialization.Encoding.Raw, serialization.PrivateFormat.Raw,
                                serialization.NoEncryption())
        return raw.hex()
    return key.private_numbers().private_value.to_bytes(32, "big").hex()


def write_der(folder, label, part, cert):
    with open(os.path.join(folder, f"{label}-{part}.der"), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.DER))


def rsa4096_chain(folder):
    if os.path.exists(os.path.join(folder, "rsa4096-leaf.der")):
        return
    root_key, inter_key = (rsa.generate_private_key(65537, 4096) for _ in range(2))
    leaf_key = ec.generate_private_key(ec.SECP256R1())
    root = certificate("Ostrel test root rsa4096", root_key, "Ostrel test root rsa4096",
                       root_key, True, hashes.SHA256())
    inter = certificate("Ostrel test inter rsa4096", inter_key, "Ostrel test root rsa4096",
                        root_key, True, hashes.SHA256())
    leaf = certificate("localhost", leaf_key, "Ostrel test inter rsa4096", inter_key, False,
                       hashes.SHA256())
    for part, cert in (("root", root), ("inter", inter), ("leaf", leaf)):
        write_der(folder, "rsa4096", part, cert)
    with open(os.path.join(folder, "rsa4096-leaf.key"), "w") as f:
        f.write(private_hex(leaf_key) + "\n")


def main(folder):
    os.makedirs(folder, exist_ok=True)
    rsa4096_chain(folder)
    if os.path.exists(os.path.join(folder, "roots.pem")):
        return
    pem = b""
    for label, make, digest in (("ed25519", ed25519.Ed25519PrivateKey.generate, None),
                                ("p256", lambda: ec.generate_private_key(ec.SECP256R1()),
                                 hashes.SHA256())):
        root_key, leaf_key = make(), make()
        root = certificate(f"Ostrel test root {label}", root_key, f"Ostrel test root {label}",
                           root_key, True, digest)
        leaf = certificate("localhost", leaf_key, f"Ostrel test root {label}", root_key, False,
                           digest)
        for part, cert in (("root", root), ("leaf", leaf)):
            with open(os.path.join(folder, f"{label}-{part}.der"), "wb") as f:
                f.write(cert.public_bytes(serialization.Encoding.DER))
        with open(os.path.join(folder, f"{label}-leaf.key"), "w") as f:
            f.write(private_hex(leaf_key) + "\n")
        pem += root.public_bytes(serialization.Encoding.PEM)
    with open(os.path.join(folder, "roots.pem"), "wb") as f:
        f.write(pem)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/zorva/net/tls/data/peer")
