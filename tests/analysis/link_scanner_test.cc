// Addresses in plain text: what counts as one, where it ends, the compared
// form of its host, and text that arrives in pieces.
#include "analysis/link_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Feeds the text to one scanner in pieces of the given size, or in a single call by default, and
// returns the link texts in list order. The scanner writes into the list it was built with, so the
// list is created first and read only after EndText.
Texts Scan(std::string_view text, size_t piece = std::string_view::npos) {
  analysis::LinkList list;
  analysis::LinkScanner scanner(list);
  for (size_t pos = 0; pos < text.size(); pos += piece) {
    analysis::ScanText(scanner, text.substr(pos, piece));
    if (piece == std::string_view::npos) break;
  }
  // A word at the end of a piece may go on in the next one. EndText says that no more will come,
  // so an address that closes the text is completed and listed.
  analysis::EndText(scanner);
  Texts texts;
  for (const analysis::FoundLink& link : list.links) texts.push_back(link.text);
  return texts;
}

TEST(LinkScanner, FindsAddressesInText) {
  // The numeric hosts are spellings of one address: 66*16777216 + 94*65536 + 230*256 + 35 =
  // 1113515555, which is 0x425ee623. A last part may cover several bytes, so in 66.6219299 the
  // second number stands for 94.230.35. Two spellings in one text therefore give a single link.
  // 4294967296 is one more than 32 bits hold, and 08 is no octal number, so both are refused. A
  // bad port discards an address with a scheme, while a bare name just ends before the colon.
  const struct {
    const char* text;
    Texts found;
  } cases[] = {
      // What starts an address.
      {"Visit www.example.com today", {"http://www.example.com"}},
      {"HTTPS://Shop.Example.COM/Path?Q=1", {"https://shop.example.com/Path?Q=1"}},
      {"get it at ftp.example.org/pub/file", {"ftp://ftp.example.org/pub/file"}},
      {"ftp://files.example.org/x", {"ftp://files.example.org/x"}},
      {"cheap pills at pills.example.com/buy now", {"http://pills.example.com/buy"}},
      {"www.intranet", {"http://www.intranet"}},
      {"http://localhost:8080/", {"http://localhost:8080/"}},
      {"hello.world", {"http://hello.world"}},
      // Not addresses: no ICANN top-level domain, numbers, other schemes.
      {"read file.txt and version 1.2.3, e.g. this", {}},
      {"192.0.2.1 and 1113515555 without a scheme", {}},
      {"gopher://example.com/ and javascript:alert(1)", {"http://example.com/"}},
      {"http:// alone", {}},
      // Where an address ends.
      {"(http://example.com/a).", {"http://example.com/a"}},
      {"see example.com: it is http://example.net/x?!",
       {"http://example.com", "http://example.net/x"}},
      {"<http://example.com/a>,\"www.example.org\";'example.net'",
       {"http://example.com/a", "http://www.example.org", "http://example.net"}},
      {"[http://example.com/] {www.example.org}",
       {"http://example.com/", "http://www.example.org"}},
      {"http://example.com/a[1]", {"http://example.com/a[1]"}},
      {"go\twww.example.com\r\nnow\x01www.example.org\x7f",
       {"http://www.example.com", "http://www.example.org"}},
      {"Visit\xC2\xA0www.example.com\xC2\xA0now", {"http://www.example.com"}},
      // Hosts in their compared form; the rest as written.
      {"http://1113515555/Buy", {"http://66.94.230.35/Buy"}},
      {"http://0x425ee623/ http://0102.0136.0346.043/", {"http://66.94.230.35/"}},
      {"http://66.0x5e.0346.35./ http://66.6219299/", {"http://66.94.230.35/"}},
      {"http://0x42.94.58915/x", {"http://66.94.230.35/x"}},
      {"http://4294967296/ http://256.1.1.1/ http://08.1.1.1/ http://1.2.3.4.5/", {}},
      {"http://%77%77%77.Example.net/%41", {"http://www.example.net/%41"}},
      {"http://%7.example.net/ http://exa!mple.com/ http://a..b.com/", {}},
      {"http://bücher.de/ BÜCHER.de", {"http://xn--bcher-kva.de/", "http://xn--bcher-kva.de"}},
      {"http://[2001:DB8::1]:8080/x http://[::ffff:1.2.3.4]/",
       {"http://[2001:db8::1]:8080/x", "http://1.2.3.4/"}},
      {"http://www.bank.example@evil.example.com/login",
       {"http://www.bank.example@evil.example.com/login"}},
      {"http://example.com:80/ http://example.com:http/", {"http://example.com:80/"}},
      {"example.com:8080/x example.org:today", {"http://example.com:8080/x", "http://example.org"}},
      // Mail addresses are not sites, but are found.
      {"Write to Bob.Smith+deals@Example.COM.", {"mailto:Bob.Smith+deals@example.com"}},
      {"mailto:sales@example.com?subject=x", {"mailto:sales@example.com"}},
      {"a@b and a@b@example.com and user@localhost", {}},
      // Each once, in order of first appearance.
      {"www.example.com http://WWW.EXAMPLE.COM example.org www.example.com",
       {"http://www.example.com", "http://example.org"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Scan(c.text), c.found) << c.text;
  }
}

TEST(LinkScanner, ReadsHostsAfterPunctuationAndWholeMailNames) {
  const struct {
    const char* text;
    Texts found;
  } cases[] = {
      // Punctuation before a host without a scheme, and the dots and
      // hyphens after it, are not part of it.
      {"@www.a.example", {"http://www.a.example"}},
      {".www.a.example", {"http://www.a.example"}},
      {"-----www.a.example-----", {"http://www.a.example"}},
      {"....www.a.example....", {"http://www.a.example"}},
      {"--http://b.example.com/x--", {"http://b.example.com/x"}},
      {"see shop.example.com/deal- now", {"http://shop.example.com/deal"}},
      // Inside a name is no start: a host's own labels, a mail domain.
      {"x.www.a.example", {}},
      {"jo@www.a.example.com", {"mailto:jo@www.a.example.com"}},
      // A label that begins or ends with "-" makes no host.
      {"a-.example.com http://c-.example.com/ www.-d.example.com x.-e.example.com", {}},
      {"-b.example.com/x", {"http://b.example.com/x"}},
      {"http://e.example-/ and http://f.ex-ample.com/", {"http://f.ex-ample.com/"}},
      // A mail address's name is every atom character and dot before "@".
      {"sentto-4934-foo=addr.com@verper.com", {"mailto:sentto-4934-foo=addr.com@verper.com"}},
      {"(a!b$c&d*e^f{g|h}i~j@example.org)", {"mailto:a!b$c&d*e^f{g|h}i~j@example.org"}},
      // ...but "/", "?" and "#" before an "@" still belong to a web address.
      {"www.a.example.com/?to=jo@b.example.org", {"http://www.a.example.com/?to=jo@b.example.org"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Scan(c.text), c.found) << c.text;
    EXPECT_EQ(Scan(c.text, 3), c.found) << c.text << " in pieces";
  }
}

// The role of each address found in `text`, as "ROLE TEXT".
Texts Roles(std::string_view text, size_t piece = std::string_view::npos) {
  analysis::LinkList list;
  analysis::LinkScanner scanner(list);
  for (size_t pos = 0; pos < text.size(); pos += piece) {
    analysis::ScanText(scanner, text.substr(pos, piece));
    if (piece == std::string_view::npos) break;
  }
  analysis::EndText(scanner);
  Texts roles;
  for (const analysis::FoundLink& link : list.links) {
    const char* role = link.mail                                  ? "mail"
                       : link.role == analysis::LinkRole::kLink   ? "link"
                       : link.role == analysis::LinkRole::kSource ? "source"
                                                                  : "mention";
    roles.push_back(std::string(role) + " " + link.text);
  }
  return roles;
}

TEST(LinkScanner, TellsLinksFromNamesAndPictures) {
  const struct {
    const char* text;
    Texts found;
  } cases[] = {
      {"your account is ready.Click here", {"mention http://ready.click"}},
      {"a.menu { color: red } www.shop.example.com http://b.example.com/ ftp.c.example.org",
       {"mention http://a.menu", "link http://www.shop.example.com", "link http://b.example.com/",
        "link ftp://ftp.c.example.org"}},
      // CSS url(...) and a src= read as text are pictures.
      {"div{background:url(http://cdn.example.net/a.png)} url('www.cdn.example.net/b.png') "
       "<img SRC=\"http://img.example.org/c.gif\"> src=http://img.example.org/d.gif",
       {"source http://cdn.example.net/a.png", "source http://www.cdn.example.net/b.png",
        "source http://img.example.org/c.gif", "source http://img.example.org/d.gif"}},
      // Seen again as a link, an address keeps its place and is a link.
      {"shop.example.com then http://shop.example.com", {"link http://shop.example.com"}},
      {"url(http://x.example.com/) b.example.org http://x.example.com/",
       {"link http://x.example.com/", "mention http://b.example.org"}},
      // Not the other way round.
      {"http://x.example.com/ src=http://x.example.com/", {"link http://x.example.com/"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Roles(c.text), c.found) << c.text;
    for (size_t piece : {1, 4, 7}) EXPECT_EQ(Roles(c.text, piece), c.found) << c.text << piece;
  }
}

TEST(LinkScanner, RedirectsInALinksQueryAreLinksRightAfterIt) {
  const struct {
    const char* text;
    Texts found;
  } cases[] = {
      {"https://maps.example.com/url?q=https%3A%2F%2Fevil.example.org%2Fx&sa=D next.example.net",
       {"link https://maps.example.com/url?q=https%3A%2F%2Fevil.example.org%2Fx&sa=D",
        "link https://evil.example.org/x", "mention http://next.example.net"}},
      // Plain, up to the next "&"; twice escaped; key-less; nested.
      {"http://l.example.com/l.php?u=http://EVIL.example.org/a?b=1&h=z",
       {"link http://l.example.com/l.php?u=http://EVIL.example.org/a?b=1&h=z",
        "link http://evil.example.org/a?b=1"}},
      {"www.r.example.com/?to=https%253A%252F%252Fdeep.example.org%252F",
       {"link http://www.r.example.com/?to=https%253A%252F%252Fdeep.example.org%252F",
        "link https://deep.example.org/"}},
      {"http://r.example.com/go?https://a.example.org/?u=http%3A%2F%2Fb.example.net",
       {"link http://r.example.com/go?https://a.example.org/?u=http%3A%2F%2Fb.example.net",
        "link https://a.example.org/?u=http%3A%2F%2Fb.example.net", "link http://b.example.net"}},
      // A field that is no valid URL whole may carry one after its "=".
      {"http://r.example.com/go?http://a..b.example.org/?u=http://c.example.org/",
       {"link http://r.example.com/go?http://a..b.example.org/?u=http://c.example.org/",
        "link http://c.example.org/"}},
      {"http://r.example.com/go?https%3A%2F%2Fd.example.org%2F",
       {"link http://r.example.com/go?https%3A%2F%2Fd.example.org%2F",
        "link https://d.example.org/"}},
      // Bytes no address may hold stay escaped.
      {"http://r.example.com/?u=http%3A%2F%2Fa.example.org%2F%22x%20y",
       {"link http://r.example.com/?u=http%3A%2F%2Fa.example.org%2F%22x%20y",
        "link http://a.example.org/%22x%20y"}},
      // Not a redirect: another scheme, a relative path, a fragment, a
      // picture's or a named host's query, an invalid host.
      {"http://r.example.com/?u=ftp://a.example.org/&v=/b&w=example.net#x=http://c.example.org/ "
       "url(http://cdn.example.com/p.png?u=http://d.example.org/) "
       "e.example.com/?u=http://f.example.org/ http://r.example.com/?u=http://a..b.example.org/",
       {"link http://r.example.com/?u=ftp://a.example.org/&v=/b&w=example.net#x=http://"
        "c.example.org/",
        "source http://cdn.example.com/p.png?u=http://d.example.org/",
        "mention http://e.example.com/?u=http://f.example.org/",
        "link http://r.example.com/?u=http://a..b.example.org/"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Roles(c.text), c.found) << c.text;
  }
}

TEST(LinkScanner, KeepsTheHostOfEachAddress) {
  analysis::LinkList list;
  analysis::LinkScanner scanner(list);
  analysis::ScanText(scanner,
                     "http://0x425ee623/ www.Example.com jo@Example.org http://[2001:db8::1]/");
  analysis::EndText(scanner);
  // ASSERT, because the lines below index the list: with fewer links they would read past its end.
  ASSERT_EQ(list.links.size(), 4u);
  // A host written as a number is flagged, and its text, its parsed address and the dotted form
  // must agree. The hex spelling from the input is not kept in the host.
  EXPECT_TRUE(list.links[0].numeric);
  EXPECT_EQ(list.links[0].host, "66.94.230.35");
  analysis::IpAddress expected;
  ASSERT_TRUE(analysis::ParseIpAddress("66.94.230.35", expected));
  EXPECT_EQ(list.links[0].address, expected);
  EXPECT_FALSE(list.links[1].numeric);
  EXPECT_FALSE(list.links[1].mail);
  EXPECT_EQ(list.links[1].host, "www.example.com");
  EXPECT_TRUE(list.links[2].mail);
  EXPECT_EQ(list.links[2].host, "example.org");
  EXPECT_TRUE(list.links[3].numeric);
  // The host of an IPv6 link keeps its brackets, unlike the text that FormatIpAddress gives. Code
  // that passes this host to ParseIpAddress has to strip them, as bracketed text is refused there.
  EXPECT_EQ(list.links[3].host, "[2001:db8::1]");
}

TEST(LinkScanner, TextInPiecesGivesWhatTheWholeGives) {
  // The text puts the no-break space and the "ü" where small pieces cut their two bytes apart. The
  // literal is broken after \xBC because the "c" that follows is a hex digit and would otherwise
  // be taken into the escape.
  const std::string text =
      "Buy at http://www.example.com/deal?id=7, or shop.example.org.\r\n"
      "Mail Jo@Example.net\xC2\xA0or www.b\xC3\xBC"
      "cher.de/x (http://1113515555/).";
  const Texts whole = Scan(text);
  // Fixes the number of links first; otherwise a scanner that found nothing would pass the
  // comparisons below with empty lists on both sides.
  ASSERT_EQ(whole.size(), 5u);
  for (size_t piece : {1, 2, 3, 7, 64}) EXPECT_EQ(Scan(text, piece), whole) << piece;
}

TEST(LinkScanner, WordsBeforeAnAddressArePassedOverWholeAndInPieces) {
  // Words without ".", ":" or "@" are stepped over to the word that has
  // one: its start is found again after a blank, a no-break space (whose
  // two bytes may fall in two pieces), or the word carried from the piece
  // before; a word too long to read stays unread even where its dot is.
  const std::string overlong(analysis::kMaxAddressLength + 10, 'w');
  const struct {
    std::string text;
    Texts found;
  } cases[] = {
      {"buy now\xC2\xA0www.a.example.com today", {"http://www.a.example.com"}},
      {"www" + std::string(" buy") + " now", {}},
      {"go www.b.example.com\xC2\xA0\xC2\xA0"
       "and x.c.example.org",
       {"http://www.b.example.com", "http://x.c.example.org"}},
      {"see\xA0www.d.example.com", {}},
      {overlong + ".e.example.com then www.f.example.com", {"http://www.f.example.com"}},
      {"mail jo\tjo@g.example.net", {"mailto:jo@g.example.net"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Scan(c.text), c.found) << c.text.substr(0, 40);
    for (size_t piece : {1, 2, 3, 5, 64}) {
      EXPECT_EQ(Scan(c.text, piece), c.found) << c.text.substr(0, 40) << " in pieces of " << piece;
    }
  }
}

TEST(LinkScanner, OverlongWordIsReadToTheLimitAndTheTextGoesOn) {
  // Three times the limit makes sure that the word is far too long however it is divided. The path
  // holds no dot, so its cut-off remainder cannot pass for another address.
  const std::string path(3 * analysis::kMaxAddressLength, 'a');
  const Texts found = Scan("http://example.com/" + path + " then www.example.org", 1000);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], "http://example.com/" + path.substr(0, analysis::kMaxAddressLength - 19));
  EXPECT_EQ(found[1], "http://www.example.org");
}

TEST(LinkScanner, WordsAroundTheLimitReadTheSameWholeAsInPieces) {
  // A word within one piece is read in place, a longer or split one is
  // gathered first: both cut it at the same length. An address one byte
  // short of the limit keeps no byte of the no-break space after it.
  const size_t limit = analysis::kMaxAddressLength;
  for (size_t length : {limit - 1, limit, limit + 1}) {
    // Taking off the 19 characters of scheme and host makes the full address exactly the wanted
    // length: one below the limit, at it, and one above.
    const std::string url = "http://example.com/" + std::string(length - 19, 'a');
    const Texts whole = Scan(url + "\xC2\xA0www.example.org");
    ASSERT_EQ(whole.size(), 2u) << length;
    // Only the longest of the three loses a character; the other two must come back unchanged.
    EXPECT_EQ(whole[0], url.substr(0, std::min(length, limit))) << length;
    EXPECT_EQ(whole[1], "http://www.example.org") << length;
    EXPECT_EQ(Scan(url + "\xC2\xA0www.example.org", 1000), whole) << length;
  }
}

}  // namespace
