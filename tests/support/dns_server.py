"""A local DNS server for the contact-lookup tests.

Usage: dns_server.py ZONE_FILE [--rcode NAME=RCODE]... [--stall NAME]...
                                  answers from the zone file (dnslib's zone
                                  resolver; NXDOMAIN for other names); a
                                  name given with --rcode gets that answer
                                  code (SERVFAIL, REFUSED) and no record, one
                                  given with --stall no answer at all
       dns_server.py --silent     takes queries and never answers
(run with /usr/bin/python3, which sees Debian's python3-dnslib)

Listens on UDP 127.0.0.1 on a free port and prints that port on a line of
its own once it listens.
"""

import socket
import sys
import threading

if sys.argv[1] == "--silent":
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    print(sock.getsockname()[1], flush=True)
    while True:
        sock.recvfrom(4096)

from dnslib import RCODE, DNSError
from dnslib.server import BaseResolver, DNSServer, DNSLogger
from dnslib.zoneresolver import ZoneResolver

with open(sys.argv[1]) as f:
    zone = ZoneResolver(f.read())

rcodes = {}
stalled = set()
args = sys.argv[2:]
for flag, value in zip(args[::2], args[1::2]):
    if flag == "--rcode":
        name, code = value.split("=")
        rcodes[name.lower().rstrip(".")] = getattr(RCODE, code)
    elif flag == "--stall":
        stalled.add(value.lower().rstrip("."))


class Resolver(BaseResolver):
    def resolve(self, request, handler):
        name = str(request.q.qname).lower().rstrip(".")
        if name in stalled:
            raise DNSError("stalled")  # the handler then sends nothing
        if name in rcodes:
            reply = request.reply()
            reply.header.rcode = rcodes[name]
            return reply
        return zone.resolve(request, handler)


resolver = Resolver()


class Quiet(DNSLogger):
    def __init__(self):
        super().__init__(log="-request,-reply,-truncated,-error,-recv,-send,-data")


server = DNSServer(resolver, port=0, address="127.0.0.1", logger=Quiet())
server.start_thread()
print(server.server.server_address[1], flush=True)
threading.Event().wait()
