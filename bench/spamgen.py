#!/usr/bin/env python3
"""Makes benchmark data: saved spam copies, one huge copy, a long BADNAME.

  spamgen.py copies DIR COUNT   COUNT copies of about 4 KiB each in DIR
  spamgen.py big FILE BYTES     one copy of BYTES bytes (a header block and a
                                long body)
  spamgen.py badname FILE LINES an excluded-names list of LINES site names,
                                none of which is a site the copies name
  spamgen.py mbox FILE BYTES    an mbox of about BYTES bytes: copies of about
                                4 KiB with LF line ends, every tenth with a
                                body line starting "From " (escaped)
  spamgen.py mailcopies DIR COUNT  the copies of "copies", each with a
                                three-hop Received chain on top: the reader's
                                relay (192.0.2.0/24), the origin (named as the
                                posting host, so its complaint is that one's),
                                and a hop below it that is never read
  spamgen.py lookupcopies DIR COUNT  the copies of "mailcopies", but each
                                origin a distinct public address in one of
                                five /8 networks (one per region, in turn),
                                its posting host named after the address
                                (origin_host), so that the registry's answer
                                (origin_contact) is the posting-host
                                complaint's address
  spamgen.py lookupcache FILE COUNT EXPIRES  a lookup cache of COUNT
                                one-address ranges, the lookupcopies origins
                                first, valid until EXPIRES (seconds since 1970)
  spamgen.py bootstrap DIR URL...  an RDAP service registry in DIR (ipv4.json,
                                ipv6.json, dns.json) naming the i-th URL for
                                the i-th region's network

Every copy has Path, From, Subject, Message-ID, Sender and NNTP-Posting-Host
headers naming four different acceptable sites, so that each copy yields four
complaint files. Lines end with CR LF, except in the mbox. The output depends only on the
arguments (fixed seeds).
"""

import json
import os
import random
import sys

TLDS = ["com", "net", "org", "edu", "co.uk", "de", "ca", "com.au"]
PROVIDERS = ["netfront", "dialnet", "mindweb", "pacificlink", "sprintlane", "gnnhub",
             "crocker", "ixwave", "ionet", "primenet", "earthcom", "cyberhaus"]
MARKETERS = ["bulkmail", "cashflow", "megadeals", "wealthpro", "dreamsales", "bestoffer",
             "golden-chance", "fastmoney", "millionpros", "freebies"]
GROUPS = ["comp.os.os2.misc", "comp.os.os2.apps", "alt.business.misc", "misc.forsale",
          "rec.arts.books", "comp.lang.c", "news.admin.net-abuse.misc", "alt.fan.spam",
          "comp.sys.ibm.pc.hardware", "rec.autos.misc", "sci.physics", "soc.culture.nordic"]
SUBJECTS = ["MAKE MONEY FAST!!!", "$$$ Earn $5000 a week from home $$$",
            "Re: Your account", "FREE vacation - you have been selected",
            "Lose 30 pounds in 30 days", "GET RICH - LEGALLY!", "Cheap long distance",
            "Best business opportunity of 1996", "Adult site - free trial",
            "** Credit repair guaranteed **"]
NEWSREADERS = ["Forte Free Agent 1.0.82", "WinVN 0.99.7", "News Xpress 1.0 Beta #4",
               "Microsoft Internet News 4.70.1155", "tin [version 1.2 PL2]"]
MAILERS = ["Mozilla 3.01 (Win95; I)", "Eudora Light 1.5.4", "Pegasus Mail for Windows (v2.42)",
           "Microsoft Exchange Server Internet Mail Connector"]
WORDS = ("you can earn money from home with our proven system send five dollars to "
         "the first name on this list and add your own name at the bottom then "
         "post the letter to as many newsgroups as you can this is completely "
         "legal and thousands have already made their fortune do not miss this "
         "chance order now call our toll free number reply today limited offer "
         "satisfaction guaranteed no risk no obligation act fast").split()

CRLF = "\r\n"


def site_name(rng, label, index):
    return "%s%d.%s%d.%s" % (label, rng.randrange(1, 90), rng.choice(PROVIDERS), index,
                             rng.choice(TLDS))


# The first octets of the lookup copies' origins, one network per region.
REGIONS = [41, 58, 63, 177, 193]


def public_origin(index):
    """The origin address of lookup copy `index`: distinct for every index,
    the regions taken in turn."""
    n = index // len(REGIONS)
    return "%d.%d.%d.%d" % (REGIONS[index % len(REGIONS)], 1 + n // 250, (n * 7) % 256, 1 + n % 250)


def origin_host(address):
    return "dial-%s.pool.example.net" % address.replace(".", "-")


def origin_contact(address):
    """What a registry answers for `address`: the address a complaint to the
    copy's posting host goes to anyway."""
    return "postmaster@" + origin_host(address)


def received_chain(index, posting_host, date, origin=None):
    """Three Received fields, top first; a seed of their own keeps the rest of
    the copy as "copies" makes it."""
    rng = random.Random(7000 + index)
    documented = "%s.%d" % (rng.choice(["198.51.100", "203.0.113"]), rng.randrange(1, 255))
    origin = origin or documented
    return [
        "Received: from mx1.reader.example.org (mx1.reader.example.org [192.0.2.25])",
        "\tby mail.reader.example.org (8.7.5/8.7.3) with ESMTP id MAA%05d; %s" % (index % 100000, date),
        "Received: from %s (%s [%s])" % (posting_host, posting_host, origin),
        "\tby mx1.reader.example.org (8.7.5/8.7.3) with ESMTP id LAA%05d; %s" % (index % 100000, date),
        "Received: from friend.example.com ([10.%d.%d.%d] helo=friend)" % (
            rng.randrange(256), rng.randrange(256), rng.randrange(1, 255)),
        "\tby %s with SMTP; %s" % (posting_host, date),
    ]


def header_block(rng, index, chain=False, public=False):
    """Header lines of copy `index`, as a list of strings without line ends."""
    news = index % 3 != 2  # two articles for every mail
    isp = "%s%d.%s" % (rng.choice(PROVIDERS), index, rng.choice(TLDS))
    relay = "news.%s" % isp  # the Path site; "news." goes when it is settled
    posting_host = "dial%d-%d.pop.%s" % (rng.randrange(1, 250), index, isp)
    origin = public_origin(index) if public else None
    if public:
        posting_host = origin_host(origin)
    marketer = "%s%d.%s" % (rng.choice(MARKETERS), index, rng.choice(TLDS))
    id_host = "mailhost.%s" % site_name(rng, "mx", index)
    sender_site = "lists.%s" % marketer
    user = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randrange(4, 9)))
    feeds = "!".join(site_name(rng, "feed", rng.randrange(1, 40)) for _ in range(rng.randrange(1, 5)))
    day = rng.randrange(1, 29)
    date = "%s, %02d Dec 1996 %02d:%02d:%02d GMT" % (
        rng.choice(["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]), day,
        rng.randrange(24), rng.randrange(60), rng.randrange(60))
    message_id = "<%08X.%04X@%s>" % (rng.getrandbits(32), rng.getrandbits(16), id_host)
    groups = ",".join(rng.sample(GROUPS, rng.randrange(1, 6)))
    lines = received_chain(index, posting_host, date, origin) if chain else []
    if not news:
        lines += [
            "Return-Path: <%s@%s>" % (user, marketer),
            "Received: from %s by mail.reader.example.org (8.7.5/8.7.3) with SMTP id LAA%05d;"
            % (posting_host, index % 100000),
            "        %s" % date,
            "Received: from localhost by %s with SMTP; %s" % (id_host, date),
            "To: friend@reader.example.org",
        ]
    lines += [
        "Path: news.reader.example.org!%s!%s!not-for-mail" % (feeds, relay),
        "From: %s <%s@%s>" % (rng.choice(["Opportunity", "Friend", "Sales Dept", "J. Smith"]),
                              user, marketer),
    ]
    if news:
        lines.append("Newsgroups: %s" % groups)
    lines += [
        "Subject: %s" % rng.choice(SUBJECTS),
        "Date: %s" % date,
        "Organization: %s Internet Services" % isp.split(".")[0].rstrip("0123456789").title(),
        "Lines: %d" % rng.randrange(40, 80),
        "Message-ID: %s" % message_id,
        "Sender: %s <owner-%s@%s>" % (user, user, sender_site),
        "NNTP-Posting-Host: %s" % posting_host,
        "Mime-Version: 1.0",
        "Content-Type: text/plain; charset=us-ascii",
        "Content-Transfer-Encoding: 7bit",
    ]
    if news:
        lines += [
            "X-Newsreader: %s" % rng.choice(NEWSREADERS),
            "Xref: news.reader.example.org %s" % " ".join(
                "%s:%d" % (g, rng.randrange(1000, 99999)) for g in groups.split(",")),
        ]
    else:
        lines += ["X-Mailer: %s" % rng.choice(MAILERS), "Status: RO"]
    return lines


def body_line(rng):
    if rng.random() < 0.1:
        return ""
    width = rng.randrange(30, 76)
    words = []
    length = 0
    while length < width:
        word = rng.choice(WORDS)
        words.append(word)
        length += len(word) + 1
    line = " ".join(words)
    if rng.random() < 0.02:
        line = line.upper() + "!!!"
    return line


def copy_text(rng, index, size, chain=False, public=False):
    text = CRLF.join(header_block(rng, index, chain, public)) + CRLF + CRLF
    while len(text) < size:
        text += body_line(rng) + CRLF
    return text


def make_copies(directory, count, chain=False, public=False):
    os.makedirs(directory, exist_ok=True)
    rng = random.Random(1996)
    for index in range(count):
        size = rng.randrange(3600, 4600)
        name = os.path.join(directory, "spam%06d.txt" % index)
        with open(name, "w", newline="", encoding="ascii") as f:
            f.write(copy_text(rng, index, size, chain, public))


def make_big(path, size):
    rng = random.Random(1210)
    head = CRLF.join(header_block(rng, 0)) + CRLF + CRLF
    block_lines = []
    block_size = 0
    while block_size < (1 << 20):
        line = body_line(rng) + CRLF
        block_lines.append(line)
        block_size += len(line)
    block = "".join(block_lines).encode("ascii")
    with open(path, "wb") as f:
        f.write(head.encode("ascii"))
        left = size - len(head)
        while left >= len(block):
            f.write(block)
            left -= len(block)
        # The rest, ended at a line end.
        tail = bytearray()
        for line in block_lines:
            if len(tail) + len(line) > left:
                break
            tail += line.encode("ascii")
        f.write(bytes(tail))


def make_badname(path, count):
    rng = random.Random(3366)
    with open(path, "w", newline="", encoding="ascii") as f:
        for index in range(count):
            kind = rng.random()
            if kind < 0.3:
                # Parent domains of real sites: listed, but never equal to one.
                line = "pop.%s%d.%s" % (rng.choice(PROVIDERS), index, rng.choice(TLDS))
            elif kind < 0.6:
                line = "%s%d.%s" % (rng.choice(MARKETERS), index, rng.choice(TLDS))
            else:
                line = "spam-%d.%s.%s" % (index, rng.choice(["cyberpromo", "massmail", "floodgate"]),
                                          rng.choice(TLDS))
            f.write(line + CRLF)


def make_mbox(path, size):
    rng = random.Random(1701)
    pool = []
    for index in range(1000):
        text = copy_text(rng, index, rng.randrange(3600, 4600)).replace(CRLF, "\n")
        if index % 10 == 0:
            text += ">From the desk of the president\n"
        pool.append(("From spam@example.com Tue Dec 10 14:03:07 1996\n" + text + "\n").encode("ascii"))
    written = 0
    count = 0
    with open(path, "wb") as f:
        while written < size:
            message = pool[count % len(pool)]
            f.write(message)
            written += len(message)
            count += 1


def make_lookup_cache(path, count, expires):
    with open(path, "w", newline="", encoding="ascii") as f:
        for index in range(count):
            address = public_origin(index)
            region = REGIONS.index(int(address.split(".")[0])) + 1
            f.write("range %s-%s %s https://rdap.region%d.example/ip/%s %d\n" % (
                address, address, origin_contact(address), region, address, expires))


def make_bootstrap(directory, urls):
    def registry(services):
        return {"version": "1.0", "publication": "1996-12-10T00:00:00Z",
                "description": "benchmark registries", "services": services}
    os.makedirs(directory, exist_ok=True)
    files = {
        "ipv4.json": registry([[["%d.0.0.0/8" % first], [url]] for first, url in zip(REGIONS, urls)]),
        "ipv6.json": registry([]),
        "dns.json": registry([]),
    }
    for name, content in files.items():
        with open(os.path.join(directory, name), "w", encoding="ascii") as f:
            json.dump(content, f, indent=1)


def main(argv):
    if argv[1:2] == ["lookupcache"] and len(argv) == 5:
        make_lookup_cache(argv[2], int(argv[3]), int(argv[4]))
        return 0
    if argv[1:2] == ["bootstrap"] and len(argv) == 3 + len(REGIONS):
        make_bootstrap(argv[2], argv[3:])
        return 0
    if len(argv) != 4 or argv[1] not in ("copies", "mailcopies", "lookupcopies", "big", "badname", "mbox"):
        sys.stderr.write(__doc__)
        return 2
    if argv[1] == "copies":
        make_copies(argv[2], int(argv[3]))
    elif argv[1] == "mailcopies":
        make_copies(argv[2], int(argv[3]), chain=True)
    elif argv[1] == "lookupcopies":
        make_copies(argv[2], int(argv[3]), chain=True, public=True)
    elif argv[1] == "big":
        make_big(argv[2], int(argv[3]))
    elif argv[1] == "badname":
        make_badname(argv[2], int(argv[3]))
    else:
        make_mbox(argv[2], int(argv[3]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
