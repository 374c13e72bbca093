"""A local DNS server for the contact-lookup tests.

Usage: dns_server.py ZONE_FILE    answers from the zone file (dnslib's zone
                                  resolver; NXDOMAIN for other names)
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

from dnslib.server import DNSServer, DNSLogger
from dnslib.zoneresolver import ZoneResolver

with open(sys.argv[1]) as f:
    resolver = ZoneResolver(f.read())


class Quiet(DNSLogger):
    def __init__(self):
        super().__init__(log="-request,-reply,-truncated,-error,-recv,-send,-data")


server = DNSServer(resolver, port=0, address="127.0.0.1", logger=Quiet())
server.start_thread()
print(server.server.server_address[1], flush=True)
threading.Event().wait()
