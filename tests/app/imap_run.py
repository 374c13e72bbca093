#!/usr/bin/python3
# Reporting from a mail server's Junk folder, end to end: a Dovecot IMAP
# server started here on a free port of 127.0.0.1 (its own configuration in
# the scratch directory, no system service, passwords from a static file,
# its login and mail processes never root), mbsync keeping local Maildirs
# of Junk and Reported, and tolva between two syncs.
#
#   imap_run.py TOLVA SCRATCH_DIR ALTMAP(yes|no)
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

TOLVA, SCRATCH, ALTMAP = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
DOVECOT = "/usr/sbin/dovecot"
USER, PASSWORD = "pat", "secret"
SPAMS = [
    b"Path: relay%d.example.net!not-for-mail\r\nFrom: seller@spam.example\r\n"
    b"Subject: Offer %d\r\n\r\nBuy now.\r\n" % (i, i)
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


def server_state(server):
    client = server.imap()
    state = {folder: folder_state(client, folder) for folder in ("INBOX", "Junk", "Reported")}
    client.logout()
    return state


def write_mbsyncrc(path, port, local):
    # As examples/imap/mbsyncrc, with the server on the test's port, no TLS
    # (a local test server) and the password given by a command.
    with open(path, "w") as f:
        f.write(f"""IMAPAccount test
Host 127.0.0.1
Port {port}
User {USER}
PassCmd "echo {PASSWORD}"
SSLType None
AuthMechs LOGIN

IMAPStore server
Account test

MaildirStore local
Path {local}/
Inbox {local}/INBOX
SubFolders Verbatim
AltMap {ALTMAP}

Channel junk
Far :server:Junk
Near :local:Junk
Create Near
Expunge Both
SyncState *

Channel reported
Far :server:Reported
Near :local:Reported
Create Both
Expunge Both
SyncState *
""")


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
    local = os.path.join(SCRATCH, "local")
    os.makedirs(local)
    reporter = os.path.join(SCRATCH, "reporter")
    os.makedirs(os.path.join(reporter, "out"))
    rc = os.path.join(SCRATCH, "mbsyncrc")
    env = dict(os.environ, HOME=SCRATCH)
    with open(os.path.join(reporter, "TOLVA.CFG"), "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in [
            b"Put messages to postmaster in: out",
            b"Message subject: Unsolicited mail from your site",
            b"Signature1: Pat Example",
            b"Mailbox: " + local.encode() + b"/Junk",
            b"Move reported to: " + local.encode() + b"/Reported",
        ]))

    server = Dovecot(server_root)
    try:
        write_mbsyncrc(rc, server.port, local)
        client = server.imap()
        for folder in ("Junk", "Reported"):
            check(client.create(folder)[0] == "OK", "create " + folder)
        moment = imaplib.Time2Internaldate(time.time())
        for spam in SPAMS:
            check(client.append("Junk", None, moment, spam)[0] == "OK", "append to Junk")
        check(client.append("INBOX", None, moment, LETTER)[0] == "OK", "append to INBOX")
        client.logout()
        before = server_state(server)
        sync = ["mbsync", "-q", "-c", rc, "-a"]

        # First round: the three spams are reported and end up in Reported.
        run(sync, SCRATCH, "mbsync", env)
        said = run([TOLVA], reporter, "tolva")
        check("Moved 3 messages to " in said, "tolva did not move the three:\n" + said)
        # One complaint per spam, to its Path site.
        check(len(os.listdir(os.path.join(reporter, "out"))) == 3, "three complaint files")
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
        shutil.rmtree(os.path.join(reporter, "out"))
        os.makedirs(os.path.join(reporter, "out"))
        run(sync, SCRATCH, "mbsync", env)
        said = run([TOLVA], reporter, "tolva")
        check("Moved 0 messages to " in said, "the second run moved something:\n" + said)
        check(os.listdir(os.path.join(reporter, "out")) == [], "the second run made complaints")
        run(sync, SCRATCH, "mbsync", env)
        check(server_state(server) == after, "the second round changed the server")
    except Failure as failure:
        print("FAILED:", failure)
        server.stop()
        print(server.log_text())
        return 1
    finally:
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
