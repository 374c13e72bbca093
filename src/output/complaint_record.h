// One complaint of a spam copy: what every step after the choice of its
// address (the writers, the log, the review) needs to know about it.
#pragma once

#include <string>
#include <string_view>

#include "analysis/complaint_kinds.h"
#include "analysis/target.h"

namespace output {

struct ComplaintRecord {
  analysis::ComplaintKind kind = analysis::kPathKind;
  analysis::Target target;     // an address line once the complaint is started
  std::string path;            // the complaint file, once started
  std::string contact_source;  // where the address came from; empty: the user's own, or not said
  // What it reports: a header kind's site, the origin's reverse name, or an
  // advertised site's registrable domain (or numeric host).
  std::string site;
  std::string_view site_header;  // the header the site was read from
  std::string url;               // Site: the first address of it the copy gives
  bool registrar = false;        // Site: to the domain's registrar, not its hosting network
};

}  // namespace output
