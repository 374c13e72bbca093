#!/usr/bin/python3
# Reads a feedback report with Python's email package, an independent
# parser, and prints what it found, one fact a line:
#
#   arf_check.py REPORT ATTACHED [ADDRESS...]
#
# The third part's bytes, cut from the file at the boundaries the parser
# reported, go to ATTACHED for a byte-for-byte comparison. Each ADDRESS is
# looked for everywhere in the report but its From field: in every header
# field of every part (raw and decoded), in every part's content decoded, in
# any letter case, plain, in its VERP form and percent-decoded; each place
# it is found gives a line "listed address in ...".
import email.policy
import os
import re
import sys
import urllib.parse
from email.parser import BytesParser

report_path, attached_path = sys.argv[1], sys.argv[2]
listed = [a.lower() for a in sys.argv[3:]]
with open(report_path, "rb") as f:
    raw = f.read()
facts = []


def say(text):
    facts.append(text)


without_crlf = raw.replace(b"\r\n", b"")
say("bare line ends: %d" % (without_crlf.count(b"\n") + without_crlf.count(b"\r")))

message = BytesParser(policy=email.policy.default).parsebytes(raw)
for name in ("From", "To", "Subject", "Date", "Message-ID", "MIME-Version"):
    values = message.get_all(name) or []
    say("%s (%d): %s" % (name, len(values), " | ".join(str(v) for v in values)))
say("Content-Type (%d): %s; report-type=%s" % (
    len(message.get_all("Content-Type") or []), message.get_content_type(),
    message.get_param("report-type")))

parts = message.get_payload() if message.is_multipart() else []
say("parts: " + " ".join(p.get_content_type() for p in parts))
defects = list(message.defects)
for part in message.walk():
    defects += part.defects
say("defects: %d %s" % (len(defects), " ".join(type(d).__name__ for d in defects)))

if len(parts) == 3:
    for line in parts[0].get_content().replace("\r\n", "\n").split("\n"):
        say("text| " + line)
    feedback = parts[1].get_payload(0)
    for name, value in feedback.items():
        say("feedback| %s: %s" % (name, value))
    if parts[2].get_content_type() == "message/rfc822":
        say("attached Subject: %s" % parts[2].get_payload(0).get("Subject"))

    # The part's content lies between the blank line after its own header
    # and the CR LF before the next delimiter.
    delimiter = b"\r\n--" + message.get_boundary().encode()
    pieces = raw.split(delimiter)
    say("delimited pieces: %d" % len(pieces))
    third = pieces[3][2:]
    head, _, body = third.partition(b"\r\n\r\n")
    say("third part header: " + head.decode().replace("\r\n", " / "))
    with open(attached_path, "wb") as f:
        f.write(body)


def listed_forms(address):
    # The address as a whole (not the tail of "xpat@" nor the head of
    # "@example.org.uk"), and its VERP form before another address's "@".
    local, _, domain = address.rpartition("@")
    whole = r"(?<![a-z0-9._+-])%s(?![a-z0-9_-]|\.[a-z0-9_-])" % re.escape(address)
    verp = r"(?<![a-z0-9])%s@" % re.escape(local + "=" + domain)
    return [re.compile(whole), re.compile(verp)]


FORMS = [form for address in listed for form in listed_forms(address)]


def check_listed(where, text):
    lower = text.lower()
    # Percent-encoded once or twice, as URLs carry it.
    for reading in (lower, urllib.parse.unquote(lower), urllib.parse.unquote(urllib.parse.unquote(lower))):
        for form in FORMS:
            found = form.search(reading)
            if found:
                say("listed address in %s: %r" % (where, reading[max(found.start() - 40, 0):found.end() + 20]))
                return


if listed:
    places = 0
    for number, part in enumerate(message.walk()):
        for decoded, items in ((False, part.raw_items()), (True, part.items())):
            for name, value in items:
                if number == 0 and name.lower() == "from":
                    continue  # the reporter's own choice
                check_listed("part %d field %s%s" % (number, name, " decoded" if decoded else ""),
                             str(value))
                places += 1
        if not part.is_multipart():
            payload = part.get_payload(decode=True)
            if payload is None:
                payload = part.get_payload()
                payload = payload if isinstance(payload, bytes) else str(payload).encode()
            text = payload.decode("latin-1")
            check_listed("part %d (%s) content" % (number, part.get_content_type()), text)
            places += 1
            for line in text.replace("\r\n", "\n").split("\n"):
                if "redacted" in line:
                    say("redacted| " + line)
    # The feedback part's fields, as its own little header block.
    for number, part in enumerate(message.walk()):
        if part.get_content_type() == "message/feedback-report":
            for sub in part.get_payload():
                for name, value in sub.items():
                    check_listed("feedback field " + name, str(value))
                    places += 1
    # And the raw bytes, but the From field, once percent-decoded.
    head, _, rest = raw.partition(b"\r\n\r\n")
    kept = b"\r\n".join(l for l in head.split(b"\r\n") if not l.lower().startswith(b"from:"))
    check_listed("the raw report", (kept + b"\r\n\r\n" + rest).decode("latin-1"))
    say("listed address places read: %d" % places)

print("\n".join(facts))

# A run of the whole suite can gather every report's verdict in one file.
verdicts = os.environ.get("ARF_CHECK_LOG")
if verdicts:
    summary = [f for f in facts if f.startswith(("bare line ends", "defects", "parts", "delimited"))]
    summary += [f.split(":")[0] for f in facts if f.split(" (")[0] in (
        "From", "To", "Subject", "Date", "Message-ID", "MIME-Version")]
    with open(verdicts, "a") as f:
        f.write("%s: %s\n" % (report_path, "; ".join(summary)))
