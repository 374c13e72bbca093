// The values of one run, owned by the run sequence and handed down.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

#include "analysis/abuse_contacts.h"
#include "analysis/address_selection.h"
#include "analysis/advertised_sites.h"
#include "analysis/complaint_kinds.h"
#include "analysis/excluded_names.h"
#include "analysis/mail_origin.h"
#include "app/progress.h"
#include "lookup/rdap_answer.h"
#include "output/activity_log.h"
#include "output/arf_report.h"
#include "settings/settings.h"
#include "util/file_helpers.h"
#include "util/short_text.h"

namespace app {

class SitesAhead;

struct RunCounters {
  int32_t ArticlesReported = 0;
  int32_t MessagesCreated = 0;
};

struct RunContext {
  settings::Settings settings;
  RunCounters counters;
  bool interactive_mode = false;  // InteractiveMode
  int32_t start_day = 0;          // StartDay
  ProgressAnchor anchor;
  util::ShortText next_complaint_name{"A"};
  output::ActivityLog log;
  analysis::ExcludedNames excluded;
  analysis::KindSwitches kind_switches;
  analysis::TrustedRelays relays;    // "Trusted relays: "
  analysis::AbuseContacts contacts;  // "Abuse contacts in: "
  analysis::AddressRules rules;      // how sites become addresses
  // "Look up contacts": the origin addresses' abuse desks, found before the walk.
  std::vector<analysis::LookedUpContact> looked_up;
  // "Advertised sites" with "Look up contacts": each advertised host's
  // address, and ("Report registrars") each advertised domain's registrar.
  std::vector<analysis::LookedUpHost> looked_up_hosts;
  std::vector<analysis::LookedUpRegistrar> looked_up_registrars;
  // With both: what the registries said of each candidate domain's
  // registration, by domain; a domain they said nothing of is not here.
  struct LookedUpDomain {
    std::string domain;
    lookup::DomainFacts facts;
  };
  std::vector<LookedUpDomain> looked_up_domains;
  // "Advertised sites": the copies' sites read ahead of a pass over them
  // (the lookups', the walk) while it lasts; null when each copy's sites
  // are read in its turn.
  SitesAhead* sites_ahead = nullptr;
  // "Advertised sites" with "Look up contacts": each copy's sites as the
  // lookups' pass read them, in its order, for the walk (HandSites).
  struct HandedSites {
    std::string path;
    int64_t begin;
    int64_t end;
    analysis::SiteFinder sites;
  };
  std::deque<HandedSites> handed_sites;
  bool sites_handed = false;  // the lookups' pass is over and read every copy's sites for the walk
  util::RandomNames random_names;  // Message-IDs of reports
  output::ArfSession arf_session;  // "Report format: ARF"
  // "Send with: ": each complaint file made, with what identifies its copy.
  struct MadeComplaint {
    std::string name;
    std::string copy_id;
    int copy_index;  // in the walk's list of the spam-copy directory; -1: a mailbox's
  };
  std::vector<MadeComplaint> made_complaints;
  // "Move reported to: ": each Maildir message of the walk with the
  // complaints made for it (its entries in made_complaints when sending).
  struct MaildirMessage {
    std::string path;
    int32_t complaints;
    size_t first_made;
    size_t end_made;
  };
  std::vector<MaildirMessage> maildir_messages;
  // Copies whose origin is in the user's own network: the relay lines leave
  // out a relay of the user's. Told once, after the walk.
  struct PrivateOrigins {
    int32_t copies = 0;
    std::string first_address;
    std::string first_file;
  };
  PrivateOrigins private_origins;
  // "Move reported to: " with "Look up contacts": the copies (by path) one
  // of whose lookups failed, which stay where they are for the next run.
  std::unordered_set<std::string> lookup_failed;
};

}  // namespace app
