// Addresses in whole copies: which MIME parts are read, decoded from their
// transfer encoding and charset, at any depth; copies without MIME; large
// HTML parts; files that cannot be read.
#include "analysis/body_links.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/scratch.h"

namespace {

using testsupport::CrLf;
using testsupport::ScratchDir;
using testsupport::WriteFile;
using Texts = std::vector<std::string>;

// Collects the link texts in the order the list holds them and drops their roles, so comparing two
// results also compares order. The result of ReadFileLinks goes to `err` only when the caller
// passes a pointer. It is 0 for a file read to its end and an errno value such as ENOENT
// otherwise.
Texts LinksOfFile(const std::string& path, int* err = nullptr) {
  analysis::LinkList list;
  int result = analysis::ReadFileLinks(path, list);
  if (err != nullptr) *err = result;
  Texts texts;
  for (const analysis::FoundLink& link : list.links) texts.push_back(link.text);
  return texts;
}

// Goes through a real file, so the copy takes the same path as one on disk. `err` starts at a
// value that is neither 0 nor an errno, so the check rests on what LinksOfFile stores. The file
// goes into a scratch directory of its own, so no case sees another's copy.
Texts LinksOf(const std::string& copy) {
  ScratchDir dir;
  WriteFile(dir / "copy", copy);
  int err = -2;
  Texts texts = LinksOfFile(dir / "copy", &err);
  EXPECT_EQ(err, 0);
  return texts;
}

// Ends after a complete line but without the empty line that closes a header block. A case can
// therefore append further fields, and must add the empty line itself before its body.
const std::string kHead = "From: spammer@example.com\r\nSubject: deals\r\n";

// Each string in `parts` brings its own header fields and the empty line after them; one that
// starts with CRLF is a part without a header. The addresses in the preamble and epilogue lie
// outside the boundaries and stand in no expected list, so each case built here also checks that
// this text is not read.
std::string Multipart(const std::string& type, const std::vector<std::string>& parts) {
  std::string copy = kHead + "MIME-Version: 1.0\r\nContent-Type: multipart/" + type +
                     "; boundary=\"XX\"\r\n\r\npreamble www.preamble.example.com\r\n";
  for (const std::string& part : parts) copy += "--XX\r\n" + part + "\r\n";
  return copy + "--XX--\r\nepilogue www.epilogue.example.com\r\n";
}

// Each copy isolates one step between the raw bytes and the scanner. A step left out shows in the
// result: without quoted-printable decoding the soft line break would cut the host at "exa", and
// without the charset step the byte E9 would not become the host "xn--caf-dma".
TEST(BodyLinks, ReadsTextPartsDecoded) {
  const struct {
    const char* what;
    std::string copy;
    // Compared as a whole and in order, so an address too many, such as one out of a header or an
    // image part, fails the case just as a missing one does.
    Texts found;
  } cases[] = {
      {"not MIME: one text part; the header is not read",
       "Path: news.example.net!not-a-link.example.org\r\nSubject: www.subject.example.com\r\n\r\n"
       "Buy at www.shop.example.com now\r\n",
       {"http://www.shop.example.com"}},
      {"no header at all", "Buy at www.shop.example.com now\n", {"http://www.shop.example.com"}},
      {"quoted-printable with a soft line break inside the URL",
       kHead + "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n"
               "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
               "Go to http://www.exa=\r\nmple.com/p=3D1 now=\r\n.\r\n",
       {"http://www.example.com/p=1"}},
      {"base64 HTML with a base for its relative links",
       kHead + "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\n"
               // <html><head><base href="http://spam.example.com/s/"></head>
               // <body><a href="buy.html">Buy</a> pills.example.org</body></html>
               "PGh0bWw+PGhlYWQ+PGJhc2UgaHJlZj0iaHR0cDovL3NwYW0uZXhhbXBsZS5jb20vcy8iPjwv\r\n"
               "aGVhZD48Ym9keT48YSBocmVmPSJidXkuaHRtbCI+QnV5PC9hPiBwaWxscy5leGFtcGxlLm9y\r\n"
               "ZzwvYm9keT48L2h0bWw+\r\n",
       {"http://spam.example.com/s/buy.html", "http://pills.example.org"}},
      {"ISO-8859-1 text with an international host",
       kHead +
           "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\nCaf\xE9: http://caf\xE9.example.com/menu\r\n",
       {"http://xn--caf-dma.example.com/menu"}},
      {"windows-1251 text with a bare Cyrillic host",
       kHead + "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=windows-1251\r\n\r\n"
               // "Сайт: пример.рф."
               "\xD1\xE0\xE9\xF2: \xEF\xF0\xE8\xEC\xE5\xF0.\xF0\xF4.\r\n",
       {"http://xn--e1afmkfd.xn--p1ai"}},
      {"an unknown charset leaves the bytes",
       kHead + "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=x-nonesuch\r\n\r\n"
               "www.example.com\r\n",
       {"http://www.example.com"}},
      {"only text/plain and text/html parts, in order, the attached message too",
       Multipart(
           "mixed",
           {"Content-Type: text/plain\r\n\r\nfirst www.one.example.com",
            "Content-Type: application/octet-stream\r\n\r\nwww.binary.example.com",
            "Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            "d3d3LmltYWdlLmV4YW1wbGUuY29t",
            "Content-Type: message/rfc822\r\n\r\n"
            "Subject: inner www.inner-subject.example.com\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/alternative; boundary=YY\r\n\r\n"
            "--YY\r\nContent-Type: text/plain\r\n\r\nwww.two.example.com\r\n"
            "--YY\r\nContent-Type: text/html\r\n\r\n<a href='http://three.example.com/'>x</a>\r\n"
            "--YY--\r\n",
            "\r\nno header: text/plain www.four.example.com"}),
       {"http://www.one.example.com", "http://www.two.example.com", "http://three.example.com/",
        "http://www.four.example.com"}},
      {"a mailbox's From line before the header block is stepped over",
       "From spammer@example.com Fri Dec  9 13:02:35 1996\r\n" +
           Multipart("alternative", {"Content-Type: text/plain\r\n\r\nwww.one.example.com"}),
       {"http://www.one.example.com"}},
      {"a quoted one too",
       ">From spammer@example.com Fri Dec  9 13:02:35 1996\r\n" +
           Multipart("alternative", {"Content-Type: text/plain\r\n\r\nwww.one.example.com"}),
       {"http://www.one.example.com"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinksOf(c.copy), c.found) << c.what;
  }
}

TEST(BodyLinks, HeaderBlockInAnyFormGivesTheSameParts) {
  // Cut down to its Content- fields or read whole by the parser, a header
  // block gives the same parts.
  const std::string parts =
      "--XX\r\nContent-Type: text/plain\r\n\r\nwww.one.example.com\r\n"
      "--XX\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "PGEgaHJlZj0iaHR0cDovL3R3by5leGFtcGxlLmNvbS8iPng8L2E+\r\n"  // <a href="http://two...">
      "--XX--\r\n";
  // The boundary has to be the XX that `parts` uses. If this field were lost in one of the forms
  // below, the copy would have no multipart type and the base64 part would stay undecoded, so the
  // second address would be missing.
  const std::string type = "Content-Type: multipart/alternative; boundary=XX\r\n";
  const Texts found = {"http://www.one.example.com", "http://two.example.com/"};
  const struct {
    const char* what;
    // Must end with a line end, because the loop adds only the empty line. In the last case the
    // type follows a filler field of some 40000 bytes, so a reader that judged the block by its
    // first piece alone would miss the boundary.
    std::string head;
  } cases[] = {
      {"type among other fields", kHead + type + "X-Mailer: m\r\n"},
      {"type folded, in other letter case",
       kHead + "content-TYPE: multipart/alternative;\r\n\tboundary=XX\r\n"},
      {"a field the parser ignores", kHead + type + "buy now\r\n"},
      {"a blank before a colon", "Subject : x\r\n" + type},
      {"a block longer than what is read first",
       kHead + "X-Filler: " + std::string(40000, 'x') + "\r\n" + type},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinksOf(c.head + "\r\n" + parts), found) << c.what;
  }
}

TEST(BodyLinks, CopiesInAMailboxAreReadToTheirEnd) {
  // A copy inside a file is a bounded stream: reading it to its end is no
  // failure, with or without MIME.
  const std::string mime = kHead + "Content-Type: text/plain\r\n\r\nwww.one.example.com\r\n";
  // Has neither a header nor an empty line, so this range is read as one text part.
  const std::string plain = "no header www.two.example.com\r\n";
  ScratchDir dir;
  // Three copies lie back to back with nothing between them, and the ranges below are found by
  // adding up the lengths. A read that ran past its end would also pick up the address of the next
  // copy.
  WriteFile(dir / "box", mime + plain + "rest www.three.example.com\r\n");
  const struct {
    // Byte offsets into the file, with `end` just past the last byte of the copy. An `end` of -1
    // means up to the end of the file.
    int64_t begin, end;
    Texts found;
  } cases[] = {
      {0, static_cast<int64_t>(mime.size()), {"http://www.one.example.com"}},
      {static_cast<int64_t>(mime.size()),
       static_cast<int64_t>(mime.size() + plain.size()),
       {"http://www.two.example.com"}},
      {static_cast<int64_t>(mime.size() + plain.size()), -1, {"http://www.three.example.com"}},
  };
  for (const auto& c : cases) {
    analysis::LinkList list;
    EXPECT_EQ(analysis::ReadRangeLinks(dir / "box", c.begin, c.end, list), 0) << c.begin;
    Texts texts;
    for (const analysis::FoundLink& link : list.links) texts.push_back(link.text);
    EXPECT_EQ(texts, c.found) << c.begin;
  }
}

TEST(BodyLinks, LargeHtmlPartGoesToTheTextScannerAlone) {
  // The same part under and over the limit: the relative link needs the
  // HTML parser, the quoted absolute one is text too.
  const std::string links =
      "<base href='http://spam.example.com/'><a href='buy.html'>x</a>"
      "<a href=\"http://abs.example.org/\">y</a>";
  // Only the length of the filler differs between the two rounds, so a change in the result comes
  // from the size limit alone.
  for (bool large : {false, true}) {
    // In the large round the filler by itself has kMaxHtmlPartSize bytes, so together with the
    // links in front of it the part is over the limit.
    std::string filler(large ? analysis::kMaxHtmlPartSize : 1000, 'x');
    // Puts a line end at 70, 142, 214 and so on, which leaves lines of at most 71 filler
    // characters after the links.
    for (size_t i = 70; i < filler.size(); i += 72) filler[i] = '\n';
    const std::string copy =
        kHead + "MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n" + links + filler + "\r\n";
    // The HTML parser uses the base address to complete "buy.html" and does not list it by itself.
    // The text scanner knows no base, so it reports that address as one more link and passes over
    // "buy.html", which is no address on its own.
    const Texts expected =
        large ? Texts{"http://spam.example.com/", "http://abs.example.org/"}
              : Texts{"http://spam.example.com/buy.html", "http://abs.example.org/"};
    EXPECT_EQ(LinksOf(copy), expected) << large;
  }
}

TEST(BodyLinks, PicturesAreSourcesWhicheverScannerReadsThePart) {
  // A logo is a picture by the HTML parser's reading and by the text
  // scanner's ('src="' before it), also where a read of the part ends
  // between the two.
  const auto roles = [](const std::string& type, const std::string& body) {
    ScratchDir dir;
    // The shop link follows the picture in each body, so the expected roles are one source and
    // then one link. The link shows that the role of the picture does not carry over to the next
    // address.
    WriteFile(dir / "copy", kHead + "MIME-Version: 1.0\r\nContent-Type: " + type + "\r\n\r\n" +
                                body + "<a href=\"http://shop.example.org/\">y</a>\r\n");
    analysis::LinkList list;
    EXPECT_EQ(analysis::ReadFileLinks(dir / "copy", list), 0);
    std::vector<analysis::LinkRole> found;
    for (const analysis::FoundLink& link : list.links) found.push_back(link.role);
    return found;
  };
  const std::vector<analysis::LinkRole> expected = {analysis::LinkRole::kSource,
                                                    analysis::LinkRole::kLink};
  const std::string img = "<img src=\"http://logo.example.net/l.png\">";
  // Small enough for the HTML parser, which knows the picture by its tag.
  EXPECT_EQ(roles("text/html", img), expected);
  // The blanks come after the picture and only push the part over the limit, so the same markup
  // now goes to the text scanner.
  EXPECT_EQ(roles("text/html", img + std::string(analysis::kMaxHtmlPartSize, ' ')), expected);
  // `<img src="` has 10 characters, so with 16384 - 10 + before blanks the address starts at
  // offset 16384 + before. At 0 the first read ends right after the quote, at 5 it ends just in
  // front of `src="`, and the values between split that text at each place. The scanner has to
  // remember what came before the address across reads.
  for (size_t before = 0; before <= 5; ++before) {
    // The address starts `before` bytes after the end of the first read.
    EXPECT_EQ(roles("text/plain", std::string(16 * 1024 - 10 + before, ' ') + img), expected)
        << before;
  }
}

TEST(BodyLinks, FileThatCannotBeReadIsAFailure) {
  ScratchDir dir;
  // Starts as success, so the checks below show that a failure is really reported.
  int err = 0;
  EXPECT_TRUE(LinksOfFile(dir / "missing", &err).empty());
  EXPECT_EQ(err, ENOENT);
  // A directory must fail as well, but which error it gives is left open, so the test asks only
  // for a value other than 0.
  EXPECT_TRUE(LinksOfFile(dir.path(), &err).empty());
  EXPECT_NE(err, 0);
  WriteFile(dir / "empty", "");
  // An empty file is a copy without links and no failure. `err` still holds the error of the
  // directory here, so the 0 below has to come from this read.
  EXPECT_TRUE(LinksOfFile(dir / "empty", &err).empty());
  EXPECT_EQ(err, 0);
}

}  // namespace
