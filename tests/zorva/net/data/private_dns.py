# A DNS server for the private-network tests (python3-dnslib), on
# 127.0.0.1:53 inside the test's own network namespace. Prints "ready".
#   slow.test     A 127.0.0.1 after 2.5 s
#   dual.test     A 127.0.0.1, AAAA ::1
#   v4only.test   A 127.0.0.7
#   anything else NXDOMAIN
import sys
import time

from dnslib import AAAA, QTYPE, RCODE, RR, A
from dnslib.server import BaseResolver, DNSLogger, DNSServer

ZONE = {
    "slow.test": [("A", "127.0.0.1")],
    "dual.test": [("A", "127.0.0.1"), ("AAAA", "::1")],
    "v4only.test": [("A", "127.0.0.7")],
}


class Resolver(BaseResolver):
    def resolve(self, request, handler):
        reply = request.reply()
        name = str(request.q.qname).rstrip(".").lower()
        if name == "slow.test":
            time.sleep(2.5)
        records = ZONE.get(name)
        if records is None:
            reply.header.rcode = RCODE.NXDOMAIN
            return reply
        for kind, value in records:
            if QTYPE[request.q.qtype] == kind:
                rdata = A(value) if kind == "A" else AAAA(value)
                reply.add_answer(RR(request.q.qname, getattr(QTYPE, kind), rdata=rdata, ttl=60))
        return reply


servers = [DNSServer(Resolver(), port=53, address="127.0.0.1", tcp=tcp,
                     logger=DNSLogger("-request,-reply,-truncated,-error,-recv,-send,-data"))
           for tcp in (False, True)]
for server in servers:
    server.start_thread()
print("ready", flush=True)
while True:
    time.sleep(1)
