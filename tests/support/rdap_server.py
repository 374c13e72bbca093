"""A local HTTP server for the contact-lookup tests.

Usage: rdap_server.py DIRECTORY   (run with /usr/bin/python3)

Listens on 127.0.0.1 on a free port and prints that port on a line of its
own once it listens. GET /PATH answers with the file DIRECTORY/PATH as
application/rdap+json (404 when there is none). DIRECTORY/rules.json, read
on every request, changes what a path gets:

  {"/ip/192.0.2.1": {"file": "/abs/answer.json"}}   serve another file
  {"/x": {"status": 429, "retry_after": "120"}}     an error status
  {"/x": {"redirect": "http://..."}}                302 to another URL
  {"/x": {"bytes": 2000000}}                        that many bytes of JSON
  {"/x": {"hang": true}}                            accept, never answer
  {"/x": {"delay_ms": 50}}                          answer a little late

Every request path is appended to DIRECTORY/requests.log (with its Accept
field), and DIRECTORY/most_at_once holds the most requests it has served at
the same time.
"""

import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = sys.argv[1]
FOREVER = threading.Event()
LOG_LOCK = threading.Lock()
BUSY = [0, 0]  # now, most


def rules():
    try:
        with open(os.path.join(ROOT, "rules.json")) as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/rdap+json")
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with LOG_LOCK:
            with open(os.path.join(ROOT, "requests.log"), "a") as log:
                log.write(self.path + " " + self.headers.get("Accept", "") + "\n")
            BUSY[0] += 1
            BUSY[1] = max(BUSY)
            with open(os.path.join(ROOT, "most_at_once"), "w") as most:
                most.write(str(BUSY[1]))
        try:
            self.answer()
        finally:
            with LOG_LOCK:
                BUSY[0] -= 1

    def answer(self):
        rule = rules().get(self.path, {})
        if rule.get("hang"):
            FOREVER.wait()
        if "delay_ms" in rule:
            threading.Event().wait(rule["delay_ms"] / 1000.0)
        if "redirect" in rule:
            self.send_response(302)
            self.send_header("Location", rule["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "status" in rule:
            extra = [("Retry-After", rule["retry_after"])] if "retry_after" in rule else []
            self.send_body(rule["status"], b"{}", extra)
            return
        if "bytes" in rule:
            size = rule["bytes"]
            self.send_body(200, b'{"x":"' + b"a" * (size - 8) + b'"}')
            return
        path = rule.get("file") or os.path.join(ROOT, self.path.lstrip("/"))
        if ".." in self.path or not os.path.isfile(path):
            self.send_body(404, b'{"errorCode":404}')
            return
        with open(path, "rb") as f:
            self.send_body(200, f.read())


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that gave up (an answer too large, a timeout) is no fault here


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
