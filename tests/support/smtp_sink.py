"""A local SMTP server for the sending tests.

Usage: smtp_sink.py STORE_DIR [REFUSED_DOMAIN ...]

Listens on 127.0.0.1 on a free port and prints that port on a line of its
own once it listens. Each message received becomes a file in STORE_DIR: a
first line "RCPT" followed by the envelope recipients (blank-separated),
then the message data exactly as received. Recipients in a refused domain
are turned down with a 550 reply.
"""

import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP


class Store:
    def __init__(self, directory, refused):
        self.directory = directory
        self.refused = {domain.lower() for domain in refused}
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.rpartition("@")[2].lower() in self.refused:
            return "550 5.7.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        name = os.path.join(self.directory, "message-%04d" % self.count)
        # Written under a temporary name first: the test never sees half a message.
        with open(name + ".part", "wb") as out:
            out.write(("RCPT " + " ".join(envelope.rcpt_tos) + "\n").encode())
            out.write(envelope.original_content)
        os.rename(name + ".part", name)
        return "250 Stored"


async def main():
    store = Store(sys.argv[1], sys.argv[2:])
    loop = asyncio.get_running_loop()
    # A fixed host name: looking up this machine's own name may be slow.
    server = await loop.create_server(
        lambda: SMTP(store, hostname="sink.test"), "127.0.0.1", 0
    )
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
