#!/usr/bin/env python3
"""An SMTP sink for tests, on python3-aiosmtpd.

Reads its settings from the JSON file given as argv[1] (written by
ZTestAiosmtpd.cpp): port, TLS certificate and key (STARTTLS when given, or
TLS from the first byte when implicitTls is set),
users and passwords, the AUTH mechanisms offered (PLAIN, LOGIN, CRAM-MD5,
XOAUTH2), the XOAUTH2 token, whether AUTH needs TLS, whether mail needs
AUTH, whether SMTPUTF8 is offered, replies injected for some recipients (251 accepts the recipient,
any 4xx/5xx refuses it) and one reply forced for every AUTH.

Each delivered message is written as mail/NNNN.eml (the bytes as received,
dot-unstuffed) beside mail/NNNN.json (sender, recipients, authenticated
user, mechanism, TLS).
"""
import asyncio
import base64
import hashlib
import hmac
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

CRAM_CHALLENGE = "<4711.1765800000@sink.test>"

with open(sys.argv[1], encoding="utf-8") as f:
    CFG = json.load(f)
FOLDER = os.path.dirname(os.path.abspath(sys.argv[1]))
MAIL = os.path.join(FOLDER, "mail")
os.makedirs(MAIL, exist_ok=True)
USERS = CFG.get("users", {})


def authenticator(server, session, envelope, mechanism, auth_data):
    if CFG.get("authReply"):
        return AuthResult(success=False, handled=False, message=CFG["authReply"])
    if isinstance(auth_data, LoginPassword):
        user = auth_data.login.decode("utf-8", "replace")
        password = auth_data.password.decode("utf-8", "replace")
        session.mechanism = mechanism
        ok = user in USERS and hmac.compare_digest(USERS[user], password)
        return AuthResult(success=ok, auth_data=auth_data)
    return AuthResult(success=False)


class Handler:
    def __init__(self):
        self.count = 0

    async def auth_CRAM__MD5(self, server, args):
        if CFG.get("authReply"):
            return AuthResult(success=False, handled=False, message=CFG["authReply"])
        answer = await server.challenge_auth(CRAM_CHALLENGE)
        if not isinstance(answer, bytes) or b" " not in answer:
            return AuthResult(success=False)
        user, digest = answer.decode("utf-8", "replace").rsplit(" ", 1)
        secret = USERS.get(user)
        if secret is None:
            return AuthResult(success=False)
        want = hmac.new(secret.encode(), CRAM_CHALLENGE.encode(), hashlib.md5).hexdigest()
        server.session.mechanism = "CRAM-MD5"
        ok = hmac.compare_digest(want, digest)
        return AuthResult(success=ok, auth_data=LoginPassword(user.encode(), b""))

    async def auth_XOAUTH2(self, server, args):
        if CFG.get("authReply"):
            return AuthResult(success=False, handled=False, message=CFG["authReply"])
        if len(args) < 2:
            return AuthResult(success=False)
        try:
            fields = base64.b64decode(args[1], validate=True).split(b"\x01")
        except Exception:
            return AuthResult(success=False)
        user = fields[0][5:].decode("utf-8", "replace") if fields[0].startswith(b"user=") else ""
        token = b""
        for field in fields:
            if field.startswith(b"auth=Bearer "):
                token = field[12:]
        if user in USERS and token.decode("utf-8", "replace") == CFG.get("token", ""):
            server.session.mechanism = "XOAUTH2"
            return AuthResult(success=True, auth_data=LoginPassword(user.encode(), b""))
        # The error challenge; the client answers with an empty line.
        error = json.dumps({"status": "401", "schemes": "bearer", "scope": "mail"})
        answer = await server.challenge_auth(error)
        server.session.xoauth2_answer = answer
        return AuthResult(success=False, handled=False, message="535 5.7.8 token rejected")

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        reply = CFG.get("rcpt", {}).get(address)
        if reply and reply[0] in "45":
            return reply
        envelope.rcpt_tos.append(address)
        return reply or "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(MAIL, "%04d" % self.count)
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        login = session.login_data
        meta = {
            "mailFrom": envelope.mail_from,
            "mailOptions": envelope.mail_options,
            "rcptTos": envelope.rcpt_tos,
            "user": login.decode("utf-8", "replace") if isinstance(login, bytes) else "",
            "mechanism": getattr(session, "mechanism", ""),
            "tls": session.ssl is not None or (
                server.transport is not None
                and server.transport.get_extra_info("ssl_object") is not None),
        }
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump(meta, f, ensure_ascii=False)
        os.rename(base + ".eml.part", base + ".eml")
        return "250 2.0.0 Message accepted"


def main():
    context = None
    if CFG.get("cert"):
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(CFG["cert"], CFG["key"])
    mechanisms = set(CFG.get("mechanisms", ["PLAIN", "LOGIN", "CRAM-MD5", "XOAUTH2"]))
    excluded = [m for m in ("PLAIN", "LOGIN", "CRAM-MD5", "XOAUTH2") if m not in mechanisms]
    handler = Handler()
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    implicit = CFG.get("implicitTls", False)

    def factory():
        return SMTP(handler, hostname="sink.test", tls_context=None if implicit else context,
                    auth_require_tls=CFG.get("authRequireTls", False),
                    auth_required=CFG.get("authRequired", False),
                    auth_exclude_mechanism=excluded, authenticator=authenticator,
                    data_size_limit=CFG.get("sizeLimit", 33554432),
                    enable_SMTPUTF8=CFG.get("smtpUtf8", False), loop=loop)

    server = loop.run_until_complete(
        loop.create_server(factory, host="127.0.0.1", port=CFG["port"],
                           ssl=context if implicit else None))
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
