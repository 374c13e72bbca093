// The interactive review of complaint addresses (/M).
#pragma once

#include <string_view>

#include "analysis/complaint_kinds.h"
#include "analysis/header_set.h"
#include "analysis/received_field.h"

namespace output {

// What the review shows of a copy: its kept header lines, with the Subject
// line too when mail keys are in use (the classic screen stays as it was).
struct ReviewedCopy {
  const analysis::HeaderSet& headers;
  bool show_subject = false;
  // With show_subject, a folded Message-ID is shown with this, its unfolded
  // value, in place of its kept line's empty one.
  std::string_view message_id = {};
};

// First pass: confirm or replace the completed PathTarget.
void ReviewPathTarget(const ReviewedCopy& copy, analysis::ComplaintTargets& targets);

// Second pass: drop the scan's other targets and take up to one address per
// extra kind from the user instead.
void ReviewExtraTargets(const ReviewedCopy& copy, analysis::ComplaintTargets& targets,
                        analysis::KindSwitches& switches);

// "Mail origin": shows the Received field the origin was read from and
// "Origin: ADDRESS (REVERSE NAME)" (below the copy's header lines when no
// other dialogue showed them), then "Contact " and
// `contact_source` when that is given, and, when the origin has an address
// to complain to, asks for it as for the other kinds.
void ReviewOrigin(const ReviewedCopy& copy, analysis::ComplaintTargets& targets,
                  const analysis::ReceivedHop& origin, std::string_view origin_field,
                  bool show_summary, std::string_view contact_source = {});

// "Advertised sites": shows "Site: " + `site` (below the copy's header
// lines when no other dialogue showed them) and "Contact " +
// `contact_source`, then asks for the Site complaint's address, `target`;
// with no contact known (an empty target), asks for one. False when the
// user declined the complaint.
// The site's lines are left out with `show_site` false (a question about
// the site showed them); "Link: " + `url` follows the site's line when
// given.
bool ReviewSite(const ReviewedCopy& copy, analysis::Target& target, std::string_view site,
                std::string_view contact_source, bool show_summary, std::string_view url = {},
                bool show_site = true);

// A question about a whole site before its complaints: shows "Site: " +
// `site` and "Link: " + `url` (below the copy's header lines when no other
// dialogue showed them), then `note` when given, and asks `question`. True
// for "y", and with `yes_by_default` for anything but "n".
bool AskAboutSite(const ReviewedCopy& copy, std::string_view site, std::string_view url,
                  std::string_view note, std::string_view question, bool yes_by_default,
                  bool show_summary);

}  // namespace output
