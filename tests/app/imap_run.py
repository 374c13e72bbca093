#!/usr/bin/python3
# Reporting from a mail server's Junk folder, end to end: a Dovecot IMAP
# server started here on a free port of 127.0.0.1 (its own configuration in
# the scratch directory, no system service, passwords from a static file,
# its login and mail processes never root) that has only INBOX and Junk,
# mbsync keeping local Maildirs of Junk and Reported, and tolva between two
# syncs. Both run from a copy of examples/imap, set up as its comments say:
# only the server, the paths, the relays and the registry are put in.
#
#   imap_run.py TOLVA SCRATCH_DIR ALTMAP(yes|no) PEER_DATA_DIR
#
# Exits 0 when every check holds; otherwise says which failed. Every process
# started here is stopped before it ends. Needs the distribution's python3
# (/usr/bin/python3), dovecot-imapd and isync.
import grp
import imaplib
import os
import pwd
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

TOLVA, SCRATCH, ALTMAP, PEER = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3], sys.argv[4]
EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "imap")
DOVECOT = "/usr/sbin/dovecot"
USER, PASSWORD = "pat", "secret"
# Each came to the user's relay (192.0.2.0/24, the example's trusted range)
# from RIPE's own address, whose registry answer the test serves.
SPAMS = [
    b"Received: from mx1.example.org (mx1.example.org [192.0.2.1])\r\n"
    b"\tby imap.example.org with LMTP; Tue, 10 Dec 1996 09:00:0%d +0000\r\n"
    b"Received: from sender.example (sender.example [193.0.6.139])\r\n"
    b"\tby mx1.example.org with ESMTP; Tue, 10 Dec 1996 09:00:0%d +0000\r\n"
    b"From: seller@spam.example\r\nTo: pat@example.org\r\n"
    b"Subject: Offer %d\r\n\r\nBuy now.\r\n" % (i, i, i)
    for i in range(3)
]
LETTER = (b"From: friend@example.org\r\nSubject: Lunch\r\nMessage-ID: <lunch@example.org>\r\n"
          b"\r\nSee you at noon.\r\n")


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def server_identity():
    """The user the server's login and mail processes run as: nobody when
    this runs as root, else the user running it."""
    if os.geteuid() == 0:
        user = pwd.getpwnam("nobody")
    else:
        user = pwd.getpwuid(os.getuid())
    return user.pw_name, grp.getgrgid(user.pw_gid).gr_name, user.pw_uid, user.pw_gid


class Dovecot:
    def __init__(self, root):
        self.root = root
        self.port = free_port()
        self.log = []
        name, group, uid, gid = server_identity()
        for sub in ("mail", "home"):
            os.makedirs(os.path.join(root, sub))
            os.chown(os.path.join(root, sub), uid, gid)
        with open(os.path.join(root, "passwd"), "w") as f:
            f.write("%s:{PLAIN}%s::::::\n" % (USER, PASSWORD))
        config = os.path.join(root, "dovecot.conf")
        with open(config, "w") as f:
            f.write(f"""
base_dir = {root}/run
state_dir = {root}/state
log_path = /dev/stderr
protocols = imap
listen = 127.0.0.1
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain login
default_login_user = {name}
default_internal_user = {name}
default_internal_group = {group}
first_valid_uid = 1
first_valid_gid = 1
mail_location = maildir:{root}/mail/%u:LAYOUT=fs
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {root}/passwd
}}
userdb {{
  driver = static
  args = uid={uid} gid={gid} home={root}/home/%u
}}
service imap-login {{
  chroot =
  inet_listener imap {{
    address = 127.0.0.1
    port = {self.port}
  }}
  inet_listener imaps {{
    port = 0
  }}
}}
""")
        self.process = subprocess.Popen([DOVECOT, "-F", "-c", config], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # The master binds its listeners before it says it is starting up;
        # from then on a connection waits in the listener's queue.
        deadline = time.monotonic() + 20
        line = b""
        while b"starting up" not in line:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.process.stderr], [], [], max(left, 0))
            line = self.process.stderr.readline() if ready else b""
            if not line:
                self.stop()
                raise Failure("dovecot did not start:\n" + self.log_text())
            self.log.append(line)
        self.drain = threading.Thread(target=self._drain, daemon=True)
        self.drain.start()

    def _drain(self):
        for line in self.process.stderr:
            self.log.append(line)

    def log_text(self):
        return b"".join(self.log).decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def imap(self):
        client = imaplib.IMAP4("127.0.0.1", self.port)
        client.login(USER, PASSWORD)
        return client


def folder_state(client, folder):
    """(uid, flags, bytes) of every message in `folder`, read without
    marking anything."""
    typ, data = client.select(folder, readonly=True)
    check(typ == "OK", "select %s: %r" % (folder, data))
    messages = []
    if data[0] != b"0":
        typ, data = client.uid("FETCH", "1:*", "(FLAGS BODY.PEEK[])")
        check(typ == "OK", "fetch %s: %r" % (folder, data))
        for item in data:
            if not isinstance(item, tuple):
                continue
            head = item[0].decode()
            uid = int(head.split("UID ")[1].split()[0])
            flags = head.split("FLAGS (")[1].split(")")[0].split()
            messages.append((uid, sorted(flags), item[1]))
    client.close()
    return sorted(messages)


def server_state(server, folders=("INBOX", "Junk", "Reported")):
    client = server.imap()
    state = {folder: folder_state(client, folder) for folder in folders}
    client.logout()
    return state


def write_mbsyncrc(path, port):
    # examples/imap/mbsyncrc with the test's server in place of the
    # provider's: its port, no TLS (a local test server), the password
    # given by a command. The Maildirs stay under ~/Mail/server/.
    with open(os.path.join(EXAMPLE, "mbsyncrc")) as f:
        lines = f.read().split("\n")
    put = {"Host": "Host 127.0.0.1", "Port": "Port %d" % port, "User": "User " + USER,
           "PassCmd": 'PassCmd "echo %s"\nAuthMechs LOGIN' % PASSWORD, "SSLType": "SSLType None",
           "TLSVersions": None, "CertificateFile": None, "# AltMap": "AltMap " + ALTMAP}
    out = []
    for line in lines:
        key = line.split(" ")[0] if not line.startswith("# AltMap") else "# AltMap"
        if key in put:
            if put[key] is not None:
                out.append(put[key])
        else:
            out.append(line)
    with open(path, "w") as f:
        f.write("\n".join(out))


def write_settings(reporter, local, rdap_port):
    # examples/imap/TOLVA.CFG with the scratch directory's Maildirs, and the
    # registry served here: the bootstrap file that points at it.
    with open(os.path.join(EXAMPLE, "TOLVA.CFG"), "rb") as f:
        lines = f.read().split(b"\n")
    out = []
    for line in lines[:-1] if lines[-1] == b"" else lines:
        if line.startswith(b"Mailbox: "):
            line = b"Mailbox: " + local.encode() + b"/Junk"
        elif line.startswith(b"Move reported to: "):
            line = b"Move reported to: " + local.encode() + b"/Reported"
        out.append(line)
    boot = os.path.join(reporter, "boot")
    os.makedirs(boot)
    with open(os.path.join(boot, "ipv4.json"), "w") as f:
        f.write('{"services": [[["193.0.0.0/8"], ["http://127.0.0.1:%d/ripe/"]]]}' % rdap_port)
    out.append(b"RDAP bootstrap: boot")
    with open(os.path.join(reporter, "TOLVA.CFG"), "wb") as f:
        f.write(b"\n".join(out) + b"\n")


class Registry:
    """tests/support/rdap_server.py answering for RIPE's address."""

    def __init__(self, root):
        serve = os.path.join(root, "serve")
        os.makedirs(serve)
        with open(os.path.join(serve, "rules.json"), "w") as f:
            f.write('{"/ripe/ip/193.0.6.139": {"file": "%s/rdap/ripe-ip.json"}}' % PEER)
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                              "rdap_server.py")
        self.process = subprocess.Popen([sys.executable, script, serve], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.port = int(self.process.stdout.readline() or 0)
        if self.port == 0:
            self.stop()
            raise Failure("the registry server did not start")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def run(command, cwd, what, env=None):
    result = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=120)
    check(result.returncode == 0, "%s ended with %d:\n%s%s" % (
        what, result.returncode, result.stdout.decode(errors="replace"),
        result.stderr.decode(errors="replace")))
    return result.stdout.decode(errors="replace")


def main():
    # The server's processes run as another user when this runs as root:
    # they must be able to enter the scratch directory.
    os.chmod(SCRATCH, 0o711)
    server_root = os.path.join(SCRATCH, "server")
    os.makedirs(server_root)
    os.chmod(server_root, 0o755)
    local = os.path.join(SCRATCH, "Mail", "server")
    # A copy of the example, out/ included.
    reporter = os.path.join(SCRATCH, "tolva")
    shutil.copytree(EXAMPLE, reporter)
    rc = os.path.join(SCRATCH, ".mbsyncrc")
    env = dict(os.environ, HOME=SCRATCH)

    registry = Registry(SCRATCH)
    server = Dovecot(server_root)
    try:
        write_mbsyncrc(rc, server.port)
        write_settings(reporter, local, registry.port)
        client = server.imap()
        check(client.create("Junk")[0] == "OK", "create Junk")
        moment = imaplib.Time2Internaldate(time.time())
        for spam in SPAMS:
            check(client.append("Junk", None, moment, spam)[0] == "OK", "append to Junk")
        check(client.append("INBOX", None, moment, LETTER)[0] == "OK", "append to INBOX")
        typ, folders = client.list()
        check(sorted(f.split(b' "/" ')[-1] for f in folders) == [b"INBOX", b"Junk"],
              "the server holds %r" % (folders,))
        client.logout()
        before = {f: m for f, m in server_state(server, ("INBOX", "Junk")).items()}
        sync = ["mbsync", "-q", "-a"]

        # The one command the example asks for first: the local Reported
        # Maildir, empty; the first sync makes the folder on the server.
        for sub in ("cur", "new", "tmp"):
            os.makedirs(os.path.join(local, "Reported", sub))
        run(sync, SCRATCH, "the first mbsync", env)
        check(server_state(server)["Reported"] == [], "Reported not made empty on the server")

        # A look first, then the run: the three spams are reported to the
        # origin's abuse desk and end up in Reported.
        junk = sorted(os.path.join(local, "Junk", sub, name) for sub in ("cur", "new")
                      for name in os.listdir(os.path.join(local, "Junk", sub)))
        said = run([TOLVA, "--explain"] + junk, reporter, "tolva --explain")
        check(said.count(": trusted\n") == 3 and said.count("-> abuse@ripe.net") == 3,
              "--explain did not find each origin and its desk:\n" + said)
        check(os.listdir(os.path.join(reporter, "out")) == [".keep"], "--explain wrote files")
        said = run([TOLVA], reporter, "tolva")
        check("Moved 3 messages to " in said, "tolva did not move the three:\n" + said)
        made = sorted(n for n in os.listdir(os.path.join(reporter, "out")) if n != ".keep")
        check(made == ["A", "B", "C"], "one complaint per spam, to its origin: %r" % (made,))
        for name in made:
            with open(os.path.join(reporter, "out", name), "rb") as f:
                report = f.read()
            check(b"\r\nTo: abuse@ripe.net\r\n" in report, "%s is not to abuse@ripe.net" % name)
            check(b"pat@example.org" not in report.split(b"\r\n\r\n", 1)[1].split(
                b"Content-Type: message/rfc822")[1], "%s carries the user's address" % name)
        run(sync, SCRATCH, "mbsync", env)
        after = server_state(server)
        check(after["Junk"] == [], "Junk still holds %r" % (after["Junk"],))
        # mbsync adds an X-TUID field to what it uploads, to find it again.
        uploaded = [re.sub(rb"X-TUID: [^\r]*\r\n", b"", m[2]) for m in after["Reported"]]
        check(sorted(uploaded) == sorted(SPAMS),
              "Reported holds %r" % (after["Reported"],))
        for _, flags, _ in after["Reported"]:
            check("\\Seen" not in flags, "a reported message marked read: %r" % (flags,))
        check(after["INBOX"] == before["INBOX"], "INBOX changed: %r" % (after["INBOX"],))

        # Second round: nothing to report, nothing changes on the server.
        for name in made:
            os.remove(os.path.join(reporter, "out", name))
        run(sync, SCRATCH, "mbsync", env)
        said = run([TOLVA], reporter, "tolva")
        check("Moved 0 messages to " in said, "the second run moved something:\n" + said)
        check(os.listdir(os.path.join(reporter, "out")) == [".keep"], "the second run made complaints")
        run(sync, SCRATCH, "mbsync", env)
        check(server_state(server) == after, "the second round changed the server")
    except Failure as failure:
        print("FAILED:", failure)
        server.stop()
        print(server.log_text())
        return 1
    finally:
        server.stop()
        registry.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
