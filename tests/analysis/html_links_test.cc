// Links of HTML documents: which attributes count, the document's base for
// relative links, meta refresh, and the text a reader sees.
#include "analysis/html_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Scans one document into a fresh list and keeps the link texts in list order, so a comparison
// with the expected texts also catches a wrong order, a duplicate or an extra link. Roles are
// dropped here; the test that needs them reads the list itself.
Texts Links(const std::string& html) {
  analysis::LinkList list;
  analysis::ScanHtml(html, list);
  Texts texts;
  for (const analysis::FoundLink& link : list.links) texts.push_back(link.text);
  return texts;
}

// Each document is scanned on its own, so no base or link carries over from one case to the next.
// An empty `found` demands that nothing at all is reported, which is how rejected elements,
// schemes and hosts are checked.
TEST(HtmlLinks, ReadsLinkAttributesAndText) {
  // In the first case the iframe's "//d.example.com/f" is absent from the result: it names a host
  // but no scheme, and the document has no base to supply one. In the entity case "&amp;" becomes
  // "&" and "&#50;" becomes "2", giving "?x=1&y=2".
  const struct {
    const char* html;
    Texts found;
  } cases[] = {
      {"<a href='http://a.example.com/x'>go</a><area href=\"https://b.example.com/\">"
       "<img src=http://c.example.com/i.png><iframe src='//d.example.com/f'></iframe>"
       "<form action='ftp://e.example.com/'></form>",
       {"http://a.example.com/x", "https://b.example.com/", "http://c.example.com/i.png",
        "ftp://e.example.com/"}},
      // Other elements and attributes are not links.
      {"<link href='http://a.example.com/'><a title='http://b.example.com/'>x</a>"
       "<script src='http://c.example.com/'></script><div data-href='http://d.example.com'>",
       {}},
      // Entities decoded, blanks around and line ends inside dropped.
      {"<a href=' http://a.example.com/?x=1&amp;y=&#50;\n '>", {"http://a.example.com/?x=1&y=2"}},
      {"<a href='http://a.exam\nple.com/'>", {"http://a.example.com/"}},
      {"<a href='http://a.example.com/a b\"c<d>'>", {"http://a.example.com/a%20b%22c%3Cd%3E"}},
      {"<a href='http://a b.example.com/'>", {}},
      {"<a href='javascript:go()'>x</a><a href='data:text/html,x'>y</a>", {}},
      {"<a href='mailto:Jo@Example.com,Al@example.org?subject=hi'>mail</a>",
       {"mailto:Jo@example.com", "mailto:Al@example.org"}},
      // Relative links need a base.
      {"<a href='/buy'>x</a><a href='buy.html'>y</a>", {}},
      {"<meta http-equiv='Refresh' content='0; URL=\"http://r.example.com/go\"'>",
       {"http://r.example.com/go"}},
      {"<meta http-equiv=refresh content='5;url=http://r.example.com/'>"
       "<meta name=refresh content='0; url=http://s.example.com/'>",
       {"http://r.example.com/"}},
      // The text, in document order with the attributes.
      {"<p>Visit www.one.example.com</p><a "
       "href='http://two.example.com/'>www.three.example.com</a>",
       {"http://www.one.example.com", "http://two.example.com/", "http://www.three.example.com"}},
      // Inline elements run on, blocks and line breaks part words.
      {"<p>www.spl<b>it.exa</b>mple.com</p>", {"http://www.split.example.com"}},
      {"<div>www.example.com</div><div>.evil</div><p>shop.example.org<br>/path</p>",
       {"http://www.example.com", "http://shop.example.org"}},
      // Text that is never shown is not read.
      {"<!-- www.hidden.example.com --><script>var u='http://s.example.com/'</script>"
       "<style>a{background:url(http://c.example.com/)}</style>shown.example.com",
       {"http://shown.example.com"}},
      {"<title>www.title.example.com</title>&lt;http://x.example.com/&gt;&nbsp;y.example.com",
       {"http://www.title.example.com", "http://x.example.com/", "http://y.example.com"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Links(c.html), c.found) << c.html;
  }
}

// Reads the role kept with each link. The logo address appears first as an image source and later
// as an anchor: it must stay a single entry in first place, with its role raised to link. The
// address escaped in the shop link's query must follow that link directly, as a link of its own.
TEST(HtmlLinks, PicturesAndFramesAreSourcesTheRestLinks) {
  analysis::LinkList list;
  analysis::ScanHtml(
      "<img src='http://logo.example.com/l.png'><iframe src='http://frame.example.com/'></iframe>"
      "<a href='http://shop.example.org/?u=https%3A%2F%2Fland.example.net%2F'>buy</a>"
      "<area href='http://area.example.org/'><form action='http://form.example.org/'></form>"
      "<meta http-equiv=refresh content='0;url=http://go.example.org/'>"
      "<p>ready.Click here</p><a href='http://logo.example.com/l.png'>big</a>",
      list);
  std::vector<std::string> found;
  for (const analysis::FoundLink& link : list.links) {
    // A role that is neither kLink nor kSource prints as "mention". Here that is expected just for
    // "ready.Click", where a missing blank between two sentences forms something that reads as a
    // host, reported in lower case.
    found.push_back((link.role == analysis::LinkRole::kLink     ? "link "
                     : link.role == analysis::LinkRole::kSource ? "source "
                                                                : "mention ") +
                    link.text);
  }
  // The picture linked to later is a link where it was first seen.
  EXPECT_EQ(found, (Texts{"link http://logo.example.com/l.png", "source http://frame.example.com/",
                          "link http://shop.example.org/?u=https%3A%2F%2Fland.example.net%2F",
                          "link https://land.example.net/", "link http://area.example.org/",
                          "link http://form.example.org/", "link http://go.example.org/",
                          "mention http://ready.click"}));
}

TEST(HtmlLinks, RelativeLinksFollowTheFirstBase) {
  // The base is a file inside /shop/, so each form of reference keeps a different part of it:
  // "/buy" keeps the host, "item.html" replaces index.html, and "?page=2" keeps index.html but
  // swaps the query. "//cdn.example.net/p.png" takes over just the scheme. The second base would
  // change the host of the first three if it won.
  const std::string html =
      "<html><head><base href='http://Spam.Example.com/shop/index.html?x#y'>"
      "<base href='http://other.example.com/'></head><body>"
      "<a href='/buy'>1</a><a href='item.html'>2</a><a href='?page=2'>3</a>"
      "<a href='//cdn.example.net/p.png'>4</a><a href='#top'>5</a>"
      "<img src='pics/a.png'><a href='http://abs.example.org/'>6</a></body></html>";
  // Seven references give six links, because "#top" points into the document itself and is
  // dropped. The base's mixed-case host comes out in lower case, and the base adds no entry of its
  // own.
  EXPECT_EQ(Links(html),
            (Texts{"http://spam.example.com/buy", "http://spam.example.com/shop/item.html",
                   "http://spam.example.com/shop/index.html?page=2", "http://cdn.example.net/p.png",
                   "http://spam.example.com/shop/pics/a.png", "http://abs.example.org/"}));
}

TEST(HtmlLinks, ResolvesReferences) {
  // An empty `resolved` means the reference gives no link: either it is a bare fragment, or it is
  // relative and the base is empty. An absolute reference needs no base and is returned with its
  // blanks trimmed.
  const struct {
    const char* base;
    const char* reference;
    // For "../../g" against "/b/c/d;p" the last segment is dropped first, leaving "/b/c/", and two
    // steps up give "/g". Further ".." steps stop at the root, and dots after "?" are kept because
    // they are not path segments. Backslashes count as slashes, while "..." is an ordinary name.
    const char* resolved;
  } cases[] = {
      {"http://a.example.com/d/p.html", "q.html", "http://a.example.com/d/q.html"},
      {"http://a.example.com", "q.html", "http://a.example.com/q.html"},
      {"http://a.example.com?x", "q.html", "http://a.example.com/q.html"},
      {"https://a.example.com/d/", "/r", "https://a.example.com/r"},
      {"https://a.example.com/d/", "\\\\b.example.com/", "https://b.example.com/"},
      {"http://a.example.com/d/p?x#f", "?y", "http://a.example.com/d/p?y"},
      {"http://a.example.com/", "#f", ""},
      {"", "q.html", ""},
      {"", " HTTP://b.example.com/ ", "HTTP://b.example.com/"},
      {"http://a.example.com/", "mailto:x@example.com", "mailto:x@example.com"},
      // Dot segments removed, of the reference and of the base's path.
      {"http://a.example.com/catalog/x.html", "/catalog/../map.html",
       "http://a.example.com/map.html"},
      {"http://a.example.com/b/c/d;p?q", "../../g", "http://a.example.com/g"},
      {"http://a.example.com/b/c/d;p?q", "./g/.", "http://a.example.com/b/c/g/"},
      {"http://a.example.com/b/c/d;p?q", "../../../../g?x/../y#z",
       "http://a.example.com/g?x/../y#z"},
      {"http://a.example.com/b/c/d;p?q", "g/./h/../i/..", "http://a.example.com/b/c/g/"},
      {"http://a.example.com/b/./c/", "..", "http://a.example.com/b/"},
      {"http://a.example.com/b/", ".../g", "http://a.example.com/b/.../g"},
      {"http://a.example.com/b/", "//c.example.com/x/../y", "http://c.example.com/y"},
      {"http://a.example.com/b/", "\\..\\g", "http://a.example.com/g"},
      // An absolute reference stays as written.
      {"http://a.example.com/", "http://b.example.com/x/../y", "http://b.example.com/x/../y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(analysis::ResolveReference(c.base, c.reference), c.resolved)
        << c.base << " + " << c.reference;
  }
}

TEST(HtmlLinks, DocumentWithTooManyElementsIsReadAsText) {
  // Deep nesting made the parser take minutes; such a document is text.
  // Three start tags besides the divs: the first document is at the limit.
  for (size_t tags : {analysis::kMaxHtmlElements - 3, analysis::kMaxHtmlElements * 10}) {
    // The base and the two anchors are the three tags that the loop's first size leaves room for.
    // The relative "buy.html" shows which way the document was read, since it can become a link
    // only when the base is applied.
    std::string html = "<base href='http://spam.example.com/'><a href='buy.html'>x</a>";
    for (size_t i = 0; i < tags; ++i) html += "<div>";
    html += "<a href='http://deep.example.com/'>x</a> www.text.example.com";
    // Read as HTML, the base turns "buy.html" into a full link. Read as text, the base's own
    // address is reported instead and "buy.html" is lost. The two absolute addresses after the
    // nested divs must be found either way, so a huge document still gives up its links.
    const Texts expected = tags < analysis::kMaxHtmlElements
                               ? Texts{"http://spam.example.com/buy.html",
                                       "http://deep.example.com/", "http://www.text.example.com"}
                               : Texts{"http://spam.example.com/", "http://deep.example.com/",
                                       "http://www.text.example.com"};
    EXPECT_EQ(Links(html), expected) << tags;
  }
}

}  // namespace
