#!/usr/bin/env python3
"""One region's RDAP service for the benchmark.

  rdap_region.py LOG DELAY_MS
  rdap_region.py LOG hang       accepts every request and never answers

Listens on 127.0.0.1 on a free port and prints the port on a line of its
own once it listens. GET /ip/ADDRESS is answered after DELAY_MS
milliseconds, as a distant registry would, with a network of that one
address whose abuse contact is spamgen.origin_contact(ADDRESS): every
address needs a request of its own. Each request's path is appended to LOG.
Runs until it is killed.
"""

import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from spamgen import origin_contact  # noqa: E402

LOG_LOCK = threading.Lock()


def answer(address):
    return {
        "rdapConformance": ["rdap_level_0", "cidr0"],
        "objectClassName": "ip network",
        "handle": "NET-" + address,
        "startAddress": address,
        "endAddress": address,
        "ipVersion": "v4",
        "entities": [{
            "objectClassName": "entity",
            "handle": "ABUSE-" + address,
            "roles": ["abuse"],
            "vcardArray": ["vcard", [["version", {}, "text", "4.0"],
                                     ["fn", {}, "text", "Abuse desk"],
                                     ["email", {}, "text", origin_contact(address)]]],
        }],
    }


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The header block and the body go out in two writes; with Nagle's rule
    # the body would wait for the client's delayed acknowledgement (40 ms).
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def do_GET(self):
        with LOG_LOCK:
            LOG.write(self.path + "\n")
            LOG.flush()
        # The registry's distance; the client waits, nothing else does.
        if DELAY is None:
            threading.Event().wait()
        threading.Event().wait(DELAY)
        if self.path.startswith("/ip/"):
            status, body = 200, json.dumps(answer(self.path[4:])).encode("ascii")
        else:
            status, body = 404, b'{"errorCode":404}'
        self.send_response(status)
        self.send_header("Content-Type", "application/rdap+json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        pass


if len(sys.argv) != 3:
    sys.stderr.write(__doc__)
    sys.exit(2)
LOG = open(sys.argv[1], "a")
DELAY = None if sys.argv[2] == "hang" else int(sys.argv[2]) / 1000.0
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
