// The forms in which the reporter's own address appears in a spam's header
// block, and the ones that merely look like it.
#include "output/redaction.h"

#include <gtest/gtest.h>

#include <string>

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
      // Other addresses that hold it.
      {"To: xpat@example.org", "To: xpat@example.org"},
      {"To: pat@example.org.uk", "To: pat@example.org.uk"},
      {"To: pat@example.organic", "To: pat@example.organic"},
      {"note: pat=example.org without an at sign", "note: pat=example.org without an at sign"},
  };
  for (const auto& c : cases) {
    int count = 0;
    EXPECT_EQ(output::Redacted(list, c.text, count), c.redacted) << c.text;
    EXPECT_EQ(count, std::string(c.text) == c.redacted ? 0 : 1) << c.text;
  }
}

}  // namespace
