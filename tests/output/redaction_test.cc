// The forms in which the reporter's own address appears in a spam, and the
// ones that merely look like it.
#include "output/redaction.h"

#include <gtest/gtest.h>

#include <string>

#include "output/arf_values.h"

namespace {

TEST(Redaction, ListedAddressInEveryFormAndNothingElse) {
  const output::RedactList list = output::MakeRedactList({"Pat@Example.org", "no-at-sign"});
  const struct {
    const char* text;
    const char* redacted;
  } cases[] = {
      {"To: pat@example.org", "To: redacted@example.org"},
      {"To: Pat <PAT@EXAMPLE.ORG>", "To: Pat <redacted@EXAMPLE.ORG>"},
      {"Cc: a@x.example, pat@example.org.", "Cc: a@x.example, redacted@example.org."},
      // VERP: the address inside a list's or a bulk mailer's bounce address.
      {"Return-Path: <bounce-77-pat=example.org@list.example>",
       "Return-Path: <bounce-77-redacted=example.org@list.example>"},
      {"Return-Path: <SRS0=ab=cd=pat=example.org@fwd.example>",
       "Return-Path: <SRS0=ab=cd=redacted=example.org@fwd.example>"},
      // DKIM identities.
      {"DKIM-Signature: v=1; d=example.org; i=pat@example.org; s=x",
       "DKIM-Signature: v=1; d=example.org; i=redacted@example.org; s=x"},
      {"Authentication-Results: mx; dkim=pass header.i=pat@example.org",
       "Authentication-Results: mx; dkim=pass header.i=redacted@example.org"},
      // As URLs carry it: a query's value, a path, percent-encoded in part
      // or whole, its VERP form encoded too.
      {"https://shop.example/u?cms=pat@example.org&x=1",
       "https://shop.example/u?cms=redacted@example.org&x=1"},
      {"https://shop.example/unsubscribe/pat@example.org",
       "https://shop.example/unsubscribe/redacted@example.org"},
      {"?to=pat%40example.org", "?to=redacted%40example.org"},
      {"?to=pat%40example%2Eorg", "?to=redacted%40example%2Eorg"},
      {"?to=%70%61%74%40example.org", "?to=redacted%40example.org"},
      {"?to=%3Dpat%40example.org", "?to=%3Dredacted%40example.org"},
      {"?b=bounce-pat%3Dexample.org%40list.example",
       "?b=bounce-redacted%3Dexample.org%40list.example"},
      // Other addresses that hold it.
      {"To: xpat@example.org", "To: xpat@example.org"},
      {"To: pat@example.org.uk", "To: pat@example.org.uk"},
      {"To: pat@example.organic", "To: pat@example.organic"},
      {"note: pat=example.org without an at sign", "note: pat=example.org without an at sign"},
      {"?to=xpat%40example.org", "?to=xpat%40example.org"},
      {"?to=pat%40example.org%2Euk", "?to=pat%40example.org%2Euk"},
      {"?to=pat%4", "?to=pat%4"},
  };
  for (const auto& c : cases) {
    int count = 0;
    EXPECT_EQ(output::Redacted(list, c.text, count), c.redacted) << c.text;
    EXPECT_EQ(count, std::string(c.text) == c.redacted ? 0 : 1) << c.text;
  }
}

// A header field: its plain bytes as above, and the runs of encoded words
// that hide a listed address written again, decoded to the redacted text.
// A field that holds none stays byte for byte.
TEST(Redaction, EncodedWordsOfAFieldAreDecodedRedactedAndEncodedAgain) {
  const output::RedactList list = output::MakeRedactList({"pat@example.org"});
  const struct {
    const char* name;
    std::string field;
    std::string decoded;  // of the redacted field; empty: the field unchanged
    int count;
  } cases[] = {
      {"base64, the whole subject",
       // "Invitation: Lunch @ Tue (pat@example.org)"
       "Subject: =?UTF-8?B?SW52aXRhdGlvbjogTHVuY2ggQCBUdWUgKHBhdEBleGFtcGxlLm9yZyk=?=\r\n",
       "Subject: Invitation: Lunch @ Tue (redacted@example.org)\r\n", 1},
      {"split over two folded words",
       "Subject: Hi =?utf-8?q?P=C3=A1t_pat=40exa?=\n =?utf-8?q?mple=2Eorg?= there\n",
       "Subject: Hi P\xC3\xA1t redacted@example.org there\n", 1},
      {"a quoted display name, the address beside it plain",
       "To: \"=?UTF-8?Q?PAT=40EXAMPLE=2EORG?=\" <pat@example.org>\n",
       "To: \"redacted@EXAMPLE.ORG\" <redacted@example.org>\n", 2},
      {"encoded words without it", "Subject: Cheap\n =?utf-8?q?p=C3=ADlls?= today\n", "", 0},
      {"no encoded word: an unknown encoding", "Subject: =?utf-8?x?pat=40example.org?=\n", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int count = 0;
    const std::string redacted = output::RedactedField(list, c.field, count);
    EXPECT_EQ(count, c.count);
    if (c.decoded.empty()) {
      EXPECT_EQ(redacted, c.field) << redacted;
      continue;
    }
    EXPECT_EQ(redacted.find("pat@"), std::string::npos) << redacted;
    EXPECT_EQ(output::DecodeHeaderText(redacted), c.decoded) << redacted;
    // Written again as encoded words of at most 75 characters, folded with
    // the field's own line end.
    for (size_t at = 0; (at = redacted.find("=?UTF-8?B?", at)) != std::string::npos; ++at) {
      EXPECT_LE(redacted.find("?=", at + 10) + 2 - at, 75u) << redacted;
    }
    for (size_t i = 0; i < redacted.size(); ++i) {
      if (redacted[i] == '\n' && c.field.find('\r') != std::string::npos) {
        EXPECT_EQ(redacted[i - 1], '\r') << redacted;
      }
    }
  }
}

}  // namespace
