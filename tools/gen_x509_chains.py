#!/usr/bin/python3
"""Writes the certificate-chain corpus used by the chain tests.

Each case is a leaf, a list of untrusted certificates as a server would send
them, a CA file and a host. The expected verdict of every case is taken from
`openssl verify -purpose sslserver -auth_level 2` on the same files (the
tests run openssl again and compare).

Usage: tools/gen_x509_chains.py <output directory>
"""
import datetime
import ipaddress
import json
import os
import subprocess
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, ed25519, rsa
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

OUT = sys.argv[1]
D = datetime.datetime
GOOD = (D(2024, 1, 1), D(2044, 12, 31))
EXPIRED = (D(2019, 1, 1), D(2020, 1, 1))
FUTURE = (D(2045, 1, 1), D(2049, 12, 31))


def key(kind):
    if kind == "rsa":
        return rsa.generate_private_key(65537, 2048)
    if kind == "rsa1024":
        return rsa.generate_private_key(65537, 1024)
    if kind == "p256":
        return ec.generate_private_key(ec.SECP256R1())
    if kind == "p384":
        return ec.generate_private_key(ec.SECP384R1())
    return ed25519.Ed25519PrivateKey.generate()


def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Ostrel Test"),
                      x509.NameAttribute(NameOID.COMMON_NAME, cn)])


def sign_hash(issuer_key, sha1=False):
    if isinstance(issuer_key, ed25519.Ed25519PrivateKey):
        return None
    if sha1:
        return hashes.SHA1()
    if isinstance(issuer_key, ec.EllipticCurvePrivateKey) and issuer_key.curve.key_size > 256:
        return hashes.SHA384()
    return hashes.SHA256()


def general_name(text):
    """DNS name, IP address or network, or "email:..." / "uri:..." / "dir:O"."""
    if text.startswith("email:"):
        return x509.RFC822Name(text[6:])
    if text.startswith("uri:"):
        return x509.UniformResourceIdentifier(text[4:])
    if text.startswith("dir:"):
        return x509.DirectoryName(x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME,
                                                                text[4:])]))
    try:
        if "/" in text:
            return x509.IPAddress(ipaddress.ip_network(text))
        return x509.IPAddress(ipaddress.ip_address(text))
    except ValueError:
        return x509.DNSName(text)


def cert(subject, key_, issuer, issuer_key, ca, validity=GOOD, path_len=None, sans=None,
         eku=None, ku=None, sha1=False, ca_flag=None, nc=None):
    b = (x509.CertificateBuilder().subject_name(name(subject)).issuer_name(name(issuer))
         .public_key(key_.public_key()).serial_number(x509.random_serial_number())
         .not_valid_before(validity[0]).not_valid_after(validity[1]))
    is_ca = ca if ca_flag is None else ca_flag
    b = b.add_extension(x509.BasicConstraints(ca=is_ca, path_length=path_len if is_ca else None),
                        critical=True)
    if ca and ku is None:
        ku = "ca"
    if ku == "ca":
        b = b.add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False,
                                          False), critical=True)
    elif ku == "leaf":
        b = b.add_extension(x509.KeyUsage(True, False, True, False, False, False, False, False,
                                          False), critical=True)
    elif ku == "self":
        b = b.add_extension(x509.KeyUsage(True, False, True, False, False, True, False, False,
                                          False), critical=True)
    elif ku == "certsign":
        b = b.add_extension(x509.KeyUsage(False, False, False, False, False, True, False, False,
                                          False), critical=True)
    if eku is not None:
        b = b.add_extension(x509.ExtendedKeyUsage(eku), critical=False)
    if sans is not None:
        entries = [general_name(s) for s in sans]
        b = b.add_extension(x509.SubjectAlternativeName(entries), critical=False)
    if nc is not None:
        # (permitted, excluded, critical)
        permitted, excluded, critical = nc
        b = b.add_extension(x509.NameConstraints(
            [general_name(n) for n in permitted] or None,
            [general_name(n) for n in excluded] or None), critical=critical)
    return b.sign(issuer_key, sign_hash(issuer_key, sha1))


def pem(certs):
    return b"".join(c.public_bytes(serialization.Encoding.PEM) for c in certs)


SERVER = [ExtendedKeyUsageOID.SERVER_AUTH]
CLIENT = [ExtendedKeyUsageOID.CLIENT_AUTH]
HOST = ["www.example.test"]


def chain(kind, leaf_kw=None, inter_kw=None, leaf_kind=None):
    rk, ik, lk = key(kind), key(kind), key(leaf_kind or kind)
    root = cert("Root " + kind, rk, "Root " + kind, rk, True)
    inter = cert("Inter " + kind, ik, "Root " + kind, rk, True, **(inter_kw or {}))
    kw = dict(sans=HOST, eku=SERVER, ku="leaf")
    kw.update(leaf_kw or {})
    leaf = cert("Leaf " + kind, lk, "Inter " + kind, ik, False, **kw)
    return root, inter, leaf, (rk, ik, lk)


cases = []


def name_constraints(root, rk):
    """Constrained intermediates (and a constrained root) vouching for
    leaves inside and outside their subtrees."""
    def constrained(label, nc, leaves):
        ik = key("p256")
        inter = cert("Inter " + label, ik, "Root p256", rk, True, nc=nc)
        for suffix, sans, host in leaves:
            lf = cert("Leaf", key("p256"), "Inter " + label, ik, False, sans=sans, eku=SERVER,
                      ku="leaf")
            add("nc-" + label + "-" + suffix, [root], lf, [inter], host,
                ip=host[0].isdigit() or ":" in host)

    constrained("excluded", ([], ["test.example"], False), [
        ("name", ["test.example"], "test.example"),
        ("subdomain", ["www.test.example"], "www.test.example"),
        ("other", ["www.example.test"], "www.example.test")])
    constrained("excluded-critical", ([], ["test.example"], True), [
        ("name", ["test.example"], "test.example"),
        ("other", ["www.example.test"], "www.example.test")])
    constrained("permitted", (["example.test"], [], True), [
        ("inside", ["www.example.test"], "www.example.test"),
        ("exact", ["example.test"], "example.test"),
        ("outside", ["www.other.test"], "www.other.test"),
        ("not-a-label", ["wwwexample.test"], "wwwexample.test"),
        ("case", ["WWW.Example.Test"], "www.example.test"),
        ("second-name-outside", ["www.example.test", "www.other.test"], "www.example.test"),
        ("wildcard-inside", ["*.example.test"], "a.example.test"),
        ("ip-not-bound", ["10.0.0.1"], "10.0.0.1")])
    constrained("permitted-noncritical", (["example.test"], [], False), [
        ("inside", ["www.example.test"], "www.example.test"),
        ("outside", ["www.other.test"], "www.other.test")])
    constrained("leading-dot", ([".example.test"], [], True), [
        ("bare", ["example.test"], "example.test"),
        ("subdomain", ["www.example.test"], "www.example.test")])
    constrained("ip", (["10.0.0.0/8", "fd00::/8"], [], True), [
        ("v4-inside", ["10.1.2.3"], "10.1.2.3"),
        ("v4-outside", ["11.1.2.3"], "11.1.2.3"),
        ("v6-inside", ["fd00::1"], "fd00::1"),
        ("v6-outside", ["fe80::1"], "fe80::1"),
        ("dns-not-bound", ["www.example.test"], "www.example.test")])
    constrained("no-ip", (["example.test"], ["0.0.0.0/0", "::/0"], True), [
        ("dns", ["www.example.test"], "www.example.test"),
        ("with-ip", ["www.example.test", "127.0.0.1"], "www.example.test")])
    constrained("email-critical", (["email:example.test"], [], True), [
        ("no-email", ["www.example.test"], "www.example.test"),
        ("email-outside", ["www.example.test", "email:me@other.test"], "www.example.test")])

    # A constrained upper CA binds the lower one's names as well as the leaf's.
    uk, lowk = key("p256"), key("p256")
    upper = cert("NC upper", uk, "Root p256", rk, True, nc=(["example.test"], [], True))
    for label, lower_sans, leaf_san in (("inside", None, "www.example.test"),
                                        ("leaf-outside", None, "www.other.test"),
                                        ("lower-outside", ["ca.other.test"], "www.example.test")):
        lower = cert("NC lower", lowk, "NC upper", uk, True, sans=lower_sans)
        lf = cert("Leaf", key("p256"), "NC lower", lowk, False, sans=[leaf_san], eku=SERVER,
                  ku="leaf")
        add("nc-upper-" + label, [root], lf, [lower, upper], leaf_san)

    # The anchor's own constraints.
    nk, nik = key("p256"), key("p256")
    nc_root = cert("NC root", nk, "NC root", nk, True, nc=(["example.test"], [], True))
    nc_inter = cert("NC inter", nik, "NC root", nk, True)
    for label, san in (("inside", "www.example.test"), ("outside", "www.other.test")):
        lf = cert("Leaf", key("p256"), "NC inter", nik, False, sans=[san], eku=SERVER, ku="leaf")
        add("nc-root-" + label, [nc_root], lf, [nc_inter], san)


def add(case, root_list, leaf, untrusted, host, ip=False):
    cases.append(dict(name=case, host=host, ip=ip))
    with open(os.path.join(OUT, case + "-ca.pem"), "wb") as f:
        f.write(pem(root_list))
    with open(os.path.join(OUT, case + "-leaf.pem"), "wb") as f:
        f.write(pem([leaf]))
    with open(os.path.join(OUT, case + "-untrusted.pem"), "wb") as f:
        f.write(pem(untrusted))


def main():
    os.makedirs(OUT, exist_ok=True)
    for kind in ("rsa", "p256", "p384", "ed25519"):
        root, inter, leaf, _ = chain(kind)
        add("good-" + kind, [root], leaf, [inter], HOST[0])
        add("good-" + kind + "-with-root", [root], leaf, [inter, root], HOST[0])

    root, inter, leaf, (rk, ik, lk) = chain("p256")
    add("wrong-host", [root], leaf, [inter], "mail.example.test")
    add("missing-intermediate", [root], leaf, [], HOST[0])
    for label, validity in (("expired", EXPIRED), ("not-yet-valid", FUTURE)):
        bad = cert("Leaf", key("p256"), "Inter p256", ik, False, validity=validity, sans=HOST,
                   eku=SERVER, ku="leaf")
        add(label + "-leaf", [root], bad, [inter], HOST[0])
        bad_inter = cert("Inter p256", ik, "Root p256", rk, True, validity=validity)
        add(label + "-intermediate", [root], leaf, [bad_inter], HOST[0])

    wild = cert("Wild", key("p256"), "Inter p256", ik, False, sans=["*.example.test"],
                eku=SERVER, ku="leaf")
    add("wildcard-one-label", [root], wild, [inter], "a.example.test")
    add("wildcard-two-labels", [root], wild, [inter], "x.a.example.test")
    add("wildcard-bare-domain", [root], wild, [inter], "example.test")
    ipleaf = cert("Ip", key("p256"), "Inter p256", ik, False, sans=["10.0.0.1", "::1"],
                  eku=SERVER, ku="leaf")
    add("ip-v4", [root], ipleaf, [inter], "10.0.0.1", ip=True)
    add("ip-v6", [root], ipleaf, [inter], "::1", ip=True)
    add("ip-other", [root], ipleaf, [inter], "10.0.0.10", ip=True)

    for label, kw in (("no-eku", dict(eku=None)), ("client-eku-only", dict(eku=CLIENT)),
                      ("any-eku", dict(eku=[x509.ObjectIdentifier("2.5.29.37.0")])),
                      ("ku-certsign-only", dict(ku="certsign")),
                      ("no-ku", dict(ku=None))):
        args = dict(sans=HOST, eku=SERVER, ku="leaf")
        args.update(kw)
        lf = cert("Leaf", key("p256"), "Inter p256", ik, False, **args)
        add("leaf-" + label, [root], lf, [inter], HOST[0])

    not_ca = cert("Inter p256", ik, "Root p256", rk, True, ca_flag=False)
    add("intermediate-not-ca", [root], leaf, [not_ca], HOST[0])
    client_inter = cert("Inter p256", ik, "Root p256", rk, True, eku=CLIENT)
    add("intermediate-client-eku", [root], leaf, [client_inter], HOST[0])
    server_inter = cert("Inter p256", ik, "Root p256", rk, True, eku=SERVER)
    add("intermediate-server-eku", [root], leaf, [server_inter], HOST[0])

    # Three levels: root -> upper -> lower -> leaf.
    uk, lowk = key("p256"), key("p256")
    for label, plen in (("pathlen-0-exceeded", 0), ("pathlen-1-ok", 1)):
        upper = cert("Upper", uk, "Root p256", rk, True, path_len=plen)
        lower = cert("Lower", lowk, "Upper", uk, True)
        lf = cert("Leaf", key("p256"), "Lower", lowk, False, sans=HOST, eku=SERVER, ku="leaf")
        add(label, [root], lf, [lower, upper], HOST[0])
    upper = cert("Upper", uk, "Root p256", rk, True)
    lower = cert("Lower", lowk, "Upper", uk, True)
    lf = cert("Leaf", key("p256"), "Lower", lowk, False, sans=HOST, eku=SERVER, ku="leaf")
    add("out-of-order", [root], lf, [root, upper, lower], HOST[0])
    noise = cert("Noise", key("p256"), "Noise", rk, True)
    add("out-of-order-with-noise", [root], lf, [noise, upper, root, lower], HOST[0])

    # Cross-signing: the server also sends an expired certificate for the
    # root's name issued by an older root.
    ok_ = key("p256")
    old_root = cert("Old root", ok_, "Old root", ok_, True)
    cross = cert("Root p256", rk, "Old root", ok_, True, validity=EXPIRED)
    add("expired-cross-extra", [root], leaf, [inter, cross], HOST[0])
    add("expired-cross-only-path", [old_root], leaf, [inter, cross], HOST[0])
    good_cross = cert("Root p256", rk, "Old root", ok_, True)
    add("cross-to-old-root", [old_root], leaf, [inter, good_cross], HOST[0])
    add("two-anchors", [old_root, root], leaf, [good_cross, inter], HOST[0])

    rroot, rinter, rleaf, (rrk, rik, rlk) = chain("rsa")
    sha1_leaf = cert("Leaf rsa", key("rsa"), "Inter rsa", rik, False, sans=HOST, eku=SERVER,
                     ku="leaf", sha1=True)
    add("sha1-leaf", [rroot], sha1_leaf, [rinter], HOST[0])
    sha1_inter = cert("Inter rsa", rik, "Root rsa", rrk, True, sha1=True)
    add("sha1-intermediate", [rroot], rleaf, [sha1_inter], HOST[0])
    sha1_root = cert("Root rsa", rrk, "Root rsa", rrk, True, sha1=True)
    add("sha1-self-signed-root", [sha1_root], rleaf, [rinter], HOST[0])
    small = key("rsa1024")
    small_leaf = cert("Leaf rsa", small, "Inter rsa", rik, False, sans=HOST, eku=SERVER,
                      ku="leaf")
    add("rsa1024-leaf", [rroot], small_leaf, [rinter], HOST[0])
    small_inter = cert("Inter rsa", small, "Root rsa", rrk, True)
    leaf_under_small = cert("Leaf rsa", rlk, "Inter rsa", small, False, sans=HOST, eku=SERVER,
                            ku="leaf")
    add("rsa1024-intermediate", [rroot], leaf_under_small, [small_inter], HOST[0])
    # A server's own self-signed certificate that the user trusts directly.
    sk = key("p256")
    selfsigned = cert("www.example.test", sk, "www.example.test", sk, True, sans=HOST,
                      eku=SERVER, ku="self")
    add("self-signed-leaf-trusted", [selfsigned], selfsigned, [], HOST[0])
    add("self-signed-leaf-untrusted", [root], selfsigned, [], HOST[0])
    add("self-signed-leaf-wrong-host", [selfsigned], selfsigned, [], "mail.example.test")
    untrusted_root = cert("Root p256", key("p256"), "Root p256", rk, True)
    add("wrong-anchor-key", [untrusted_root], leaf, [inter], HOST[0])

    name_constraints(root, rk)

    for c in cases:
        base = os.path.join(OUT, c["name"])
        cmd = ["openssl", "verify", "-purpose", "sslserver", "-auth_level", "2",
               "-CAfile", base + "-ca.pem", "-untrusted", base + "-untrusted.pem"]
        cmd += ["-verify_ip" if c["ip"] else "-verify_hostname", c["host"], base + "-leaf.pem"]
        if os.path.getsize(base + "-untrusted.pem") == 0:
            os.remove(base + "-untrusted.pem")
            cmd = [a for a in cmd if not a.endswith("-untrusted.pem") and a != "-untrusted"]
        r = subprocess.run(cmd, capture_output=True)
        c["trusted"] = r.returncode == 0
    with open(os.path.join(OUT, "cases.json"), "w") as f:
        json.dump(cases, f, indent=1)
        f.write("\n")


main()
