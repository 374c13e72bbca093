// The header scanner: which lines are kept, and the four candidate sites.
#include "analysis/header_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/header_set.h"
#include "support/scratch.h"
#include "util/text_file_reader.h"

namespace {

std::string Flag(bool on) { return on ? "on" : "off"; }

// The records of one spam copy, as the scanner fills them.
struct Scanned {
  // Both records carry over from line to line, since a later line can replace or switch off what
  // an earlier one set. A test therefore makes a new Scanned for each case.
  analysis::HeaderSet headers;
  analysis::ComplaintTargets targets;
};

// The targets as one line: text and flag of each.
std::string Targets(const analysis::ComplaintTargets& t) {
  // PathTarget has no flag of its own, so it is printed bare. For the others text and flag are
  // independent: "host=/off" means nothing was found, while "host=dial.example.com/off" means a
  // text is still held but switched off.
  return "path=" + std::string(analysis::Reads(t.PathTarget).view()) +
         " sender=" + std::string(analysis::Reads(t.SenderTarget).view()) + "/" +
         Flag(t.SenderTargetEnabled) +
         " host=" + std::string(analysis::Reads(t.PostingHostTarget).view()) + "/" +
         Flag(t.PostingHostTargetEnabled) +
         " mid=" + std::string(analysis::Reads(t.MessageIdTarget).view()) + "/" +
         Flag(t.MessageIdTargetEnabled);
}

// The kept header lines in slot order, joined with "|".
std::string Kept(const analysis::HeaderSet& headers) {
  // The order is that of the slots and not of the copy, so lines read as Sender, Xref, From come
  // out as From, Xref, Sender.
  std::string kept;
  for (const analysis::HeaderSlot& slot : headers.slots) {
    if (!slot.Present) continue;
    if (!kept.empty()) kept += '|';
    kept += slot.Line.view();
  }
  return kept;
}

struct DeriveCase {
  const char* name;
  // Examined in this order on one set of records, which is what the cases with a later line depend
  // on.
  std::vector<std::string> lines;
  std::string targets;
};

TEST(HeaderScanner, DerivedSites) {
  // 255 characters ending in "!": the element before the "!" becomes the last.
  std::string padded = "Path: first.example.org!second.example.net";
  // The text so far has 42 characters, so 212 x and the "!" bring it to 255. The x run lengthens
  // second.example.net, which then counts as the last element and is passed over, leaving
  // first.example.org.
  padded += std::string(254 - padded.size(), 'x') + "!";
  // Has 80 + 12 = 92 characters, so the cut at 72 leaves nothing but d. The target is still
  // switched on although the text kept has no dot.
  const std::string long_site = std::string(80, 'd') + ".example.com";
  // The last element of a Path is never taken; of those before it, the rightmost with a dot wins.
  // In news.example.org!relay.example.net!gateway!joe, joe is left out, gateway has no dot and
  // relay.example.net is chosen. A Message-ID site moves into an empty PathTarget and its own flag
  // then stays off. That flag remains off even when a later Path replaces or empties the borrowed
  // site.
  const DeriveCase cases[] = {
      // PathWalk
      {"relay host",
       {"Path: news.example.org!relay.example.net!gateway!joe"},
       "path=relay.example.net sender=/off host=/off mid=/off"},
      {"first element, lower-cased",
       {"Path: Mail.Example.Com!joe"},
       "path=mail.example.com sender=/off host=/off mid=/off"},
      {"one element", {"Path: relay.example.net"}, "path= sender=/off host=/off mid=/off"},
      {"no dot before the last",
       {"Path: gateway!host!joe.example.com"},
       "path= sender=/off host=/off mid=/off"},
      {"empty elements are passed over",
       {"Path: a.b!!joe"},
       "path=a.b sender=/off host=/off mid=/off"},
      {"255 characters ending in !",
       {padded},
       "path=first.example.org sender=/off host=/off mid=/off"},
      {"a later Path replaces",
       {"Path: one.example.org!joe", "Path: gateway!joe"},
       "path= sender=/off host=/off mid=/off"},
      // Message-ID, with the fall-back to PathTarget
      {"Message-ID beside a Path",
       {"Path: relay.example.net!joe", "Message-ID: <1@Ids.Example.COM>"},
       "path=relay.example.net sender=/off host=/off mid=ids.example.com/on"},
      {"fall-back without Path",
       {"Message-ID: <1@ids.example.com>"},
       "path=ids.example.com sender=/off host=/off mid=ids.example.com/off"},
      {"site ends at the >",
       {"Message-ID: <1@ids.example.com>trail"},
       "path=ids.example.com sender=/off host=/off mid=ids.example.com/off"},
      {"no > keeps the whole site",
       {"Message-ID: <1@ids.example.com"},
       "path=ids.example.com sender=/off host=/off mid=ids.example.com/off"},
      {"bare host after @", {"Message-ID: <1@localhost>"}, "path= sender=/off host=/off mid=/off"},
      {"no @", {"Message-ID: <12345.example.com>"}, "path= sender=/off host=/off mid=/off"},
      {"Path after the fall-back replaces it",
       {"Message-ID: <1@ids.example.com>", "Path: relay.example.net!joe"},
       "path=relay.example.net sender=/off host=/off mid=ids.example.com/off"},
      {"Path without a site after the fall-back empties it",
       {"Message-ID: <1@ids.example.com>", "Path: gateway!joe"},
       "path= sender=/off host=/off mid=ids.example.com/off"},
      {"long Message-ID site cut at 72",
       {"Path: relay.example.net!joe", "Message-ID: <1@" + long_site + ">"},
       "path=relay.example.net sender=/off host=/off mid=" + long_site.substr(0, 72) + "/on"},
      {"Message-Id with a small d is no keyword",
       {"Message-Id: <1@ids.example.com>"},
       "path= sender=/off host=/off mid=/off"},
      // NNTP-Posting-Host: the value's first word
      {"posting host",
       {"NNTP-Posting-Host: Dial7.ISP.example.com"},
       "path= sender=/off host=dial7.isp.example.com/on mid=/off"},
      {"other spelling, numeric",
       {"Nntp-Posting-Host: 192.0.2.7"},
       "path= sender=/off host=192.0.2.7/on mid=/off"},
      {"lower-case keyword",
       {"nntp-posting-host: dial.example.com"},
       "path= sender=/off host=/off mid=/off"},
      {"further words dropped",
       {"NNTP-Posting-Host:   dial.example.com (192.0.2.7)"},
       "path= sender=/off host=dial.example.com/on mid=/off"},
      {"no dot", {"NNTP-Posting-Host: localhost (a.b)"}, "path= sender=/off host=/off mid=/off"},
      {"a later line without a site keeps the text",
       {"NNTP-Posting-Host: dial.example.com", "NNTP-Posting-Host: "},
       "path= sender=/off host=dial.example.com/off mid=/off"},
      // Sender
      {"sender with a comment",
       {"Sender: joe@Mailer.Example.ORG (Joe)"},
       "path= sender=mailer.example.org/on host=/off mid=/off"},
      {"sender in angle brackets",
       {"Sender: Joe <joe@mailer.example.org>"},
       "path= sender=mailer.example.org/on host=/off mid=/off"},
      {"blank after @",
       {"Sender: joe@ mailer.example.org"},
       "path= sender=/off host=/off mid=/off"},
      {"no @", {"Sender: mailer.example.org"}, "path= sender=/off host=/off mid=/off"},
  };
  for (const DeriveCase& c : cases) {
    // New for each case, so a site found in one cannot act as the Path or fall-back of the next.
    Scanned scanned;
    for (const std::string& line : c.lines) {
      analysis::ExamineHeaderLine(util::ShortText(line), scanned.headers, scanned.targets);
    }
    EXPECT_EQ(Targets(scanned.targets), c.targets) << c.name;
  }
}

// One reader serves all cases in turn, so each case has to close it before the next one opens its
// copy.
util::TextReader g_copy;

struct ScanCase {
  const char* name;
  std::string copy;
  std::string kept;
  // Empty when the copy ends with its header, because reading on at the end of the file gives an
  // empty line.
  std::string next;  // the first body line
};

TEST(HeaderScanner, ScanKeepsTheHeaderBlock) {
  const std::string x300(300, 'x');
  // In the last case the limits count the keyword too. "From: " and 300 x make 306 characters, of
  // which 72 are kept, that is 66 x; "Newsgroups: " and 300 x make 312, of which 255 are kept,
  // that is 243 x.
  const ScanCase cases[] = {
      {"empty copy", "", "", ""},
      {"an empty first line does not end the block", "\r\nFrom: a\r\n\r\nbody\r\n", "From: a",
       "body"},
      {"the first empty line ends it", "Subject: s\r\n\r\nFrom: b\r\n", "Subject: s", "From: b"},
      {"no empty line", "From: a\r\nSubject: b", "From: a|Subject: b", ""},
      {"folded lines keep only the first", "Subject: a\r\n continued\r\n\r\nbody\r\n", "Subject: a",
       "body"},
      {"unknown and mis-cased keywords are not kept", "X-Other: 1\r\nfrom: a\r\nSUBJECT: b\r\n\r\n",
       "", ""},
      {"slot order, a keyword seen again replaces",
       "Sender: s\r\nXref: x\r\nFrom: one\r\nFrom: two\r\nNntp-Posting-Host: h\r\n\r\n",
       "From: two|Nntp-Posting-Host: h|Xref: x|Sender: s", ""},
      {"slot limits", "From: " + x300 + "\r\nNewsgroups: " + x300 + "\r\n\r\n",
       ("From: " + x300).substr(0, 72) + "|" + ("Newsgroups: " + x300).substr(0, 255), ""},
  };
  testsupport::ScratchDir dir;
  for (const ScanCase& c : cases) {
    testsupport::WriteFile(dir / "copy", c.copy);
    Scanned scanned;
    // Leaves a site behind as an earlier copy would. No case has a Path or Message-ID line that
    // could set it anew, so the empty PathTarget checked at the end shows that ScanHeaders clears
    // the targets before it reads, even for an empty copy.
    analysis::SetSite(scanned.targets.PathTarget, "stale.example.com");
    util::OpenTextFile(g_copy, dir / "copy");
    analysis::ScanHeaders(g_copy, scanned.headers, scanned.targets);
    util::ShortText next;
    // Goes on with the same open reader, which shows that the scan consumed the empty line after
    // the header and nothing beyond it. A scan that read one line too far would lose the first
    // body line here.
    util::ReadTextLine(g_copy, next);
    util::CloseTextFile(g_copy);
    EXPECT_EQ(Kept(scanned.headers), c.kept) << c.name;
    EXPECT_EQ(next.view(), c.next) << c.name;
    EXPECT_EQ(analysis::Reads(scanned.targets.PathTarget).view(), "") << c.name;
  }
}

}  // namespace
