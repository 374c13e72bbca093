#!/usr/bin/python3
# Reads a feedback report with Python's email package, an independent
# parser, and prints what it found, one fact a line:
#
#   arf_check.py REPORT ATTACHED
#
# The third part's bytes, cut from the file at the boundaries the parser
# reported, go to ATTACHED for a byte-for-byte comparison.
import email.policy
import os
import sys
from email.parser import BytesParser

report_path, attached_path = sys.argv[1], sys.argv[2]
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

print("\n".join(facts))

# A run of the whole suite can gather every report's verdict in one file.
verdicts = os.environ.get("ARF_CHECK_LOG")
if verdicts:
    summary = [f for f in facts if f.startswith(("bare line ends", "defects", "parts", "delimited"))]
    summary += [f.split(":")[0] for f in facts if f.split(" (")[0] in (
        "From", "To", "Subject", "Date", "Message-ID", "MIME-Version")]
    with open(verdicts, "a") as f:
        f.write("%s: %s\n" % (report_path, "; ".join(summary)))
