#include "app/contact_lookup.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/excluded_names.h"
#include "analysis/header_scanner.h"
#include "analysis/registrable_domain.h"
#include "app/copy_walk.h"
#include "app/progress.h"
#include "app/site_choice.h"
#include "app/site_standing.h"
#include "input/mailbox.h"
#include "lookup/cache_file.h"
#include "lookup/host_addresses.h"
#include "lookup/resolver.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "util/calendar.h"
#include "util/text_file_reader.h"
#include "version.h"

namespace app {
namespace {

constexpr char kUserAgent[] = "tolva/" TOLVA_VERSION;

// Seconds since 1970 (UTC) by the run's clock, which tests fix.
int64_t ClockSeconds() {
  platform::ClockReading now = platform::ReadClock();
  int64_t days = util::DayNumber(now.year, now.month, now.day) - util::DayNumber(1970, 1, 1);
  return days * 86400 + now.hour * 3600 + now.minute * 60 + now.second -
         now.utc_offset_minutes * 60;
}

// The key an item of the gathering's lists is found by.
std::string PlaceKey(const analysis::IpAddress& address) {
  return std::string(reinterpret_cast<const char*>(address.bytes), sizeof address.bytes);
}
const std::string& PlaceKey(const std::string& name) { return name; }

// Items each once, in order of first appearance, with an index of their
// places: a run of many copies does not compare each new item with all.
template <typename T>
struct UniqueList {
  std::vector<T> items;
  std::unordered_map<std::string, uint32_t> places;
};

// The item's place in `list`, where it is added when missing.
template <typename T>
uint32_t AddOnce(UniqueList<T>& list, const T& item) {
  auto [found, added] =
      list.places.try_emplace(PlaceKey(item), static_cast<uint32_t>(list.items.size()));
  if (added) list.items.push_back(item);
  return found->second;
}

// What one copy asked about: places in the gathering's lists.
struct CopyAsks {
  std::string path;
  std::vector<uint32_t> addresses;
  std::vector<uint32_t> hosts;
  std::vector<uint32_t> domains;
};

// An address a registry, a zone or the cache gives passes BADNAME as every
// other address does, and so does its domain; the reporter's own domains
// get no complaint.
bool MayComplainTo(RunContext& run, std::string_view address) {
  std::string_view domain = address.substr(address.rfind('@') + 1);
  if (analysis::IsExcludedName(run.excluded, address) ||
      analysis::IsExcludedName(run.excluded, domain, /*recheck=*/false)) {
    return false;
  }
  const settings::MailSettings& mail = run.settings.Mail;
  if (mail.Reporter.empty() && mail.Redact.empty()) return true;
  util::ShortText registrable;
  return !IsReportersDomain(
      mail, analysis::RegistrableDomain(domain, registrable) ? registrable.view() : domain);
}

// "Lookup cache FILE " + what + ".", once for the run.
void CacheLine(const std::string& file, const std::string& what) {
  platform::ConsoleWriteVisible("Lookup cache " + file + " " + what + ".");
  platform::ConsoleLineEnd();
}

// What the copies ask about, each once, in order of first appearance.
struct Gathering {
  explicit Gathering(RunContext& for_run) : run(for_run) {}
  RunContext& run;
  bool origins = false;     // "Mail origin"
  bool sites = false;       // "Advertised sites"
  bool registrars = false;  // "Report registrars"
  // The review (which may report a real organisation's site after all) and
  // --explain (which shows the contacts such a site would have had) look
  // up the sites passed over too.
  bool passed_over_too = false;
  // The walk follows: each copy's sites are handed to it (HandSites).
  bool hand_over = false;
  UniqueList<analysis::IpAddress> address_list;  // origins and numeric sites
  UniqueList<std::string> host_list;             // advertised host names to resolve
  UniqueList<std::string> domain_list;           // candidate domains, for their registrations
  std::vector<analysis::IpAddress>& addresses = address_list.items;
  std::vector<std::string>& hosts = host_list.items;
  std::vector<std::string>& domains = domain_list.items;
  // Each copy's candidate sites, for choosing among them once the
  // registries have said which domains are real organisations'.
  std::vector<std::vector<analysis::AdvertisedSite>> candidates;
  // With "Move reported to: ": each copy's questions, so that a copy one of
  // whose lookups failed stays in its mailbox.
  bool per_copy = false;
  std::vector<CopyAsks> copies;
  std::unique_ptr<util::TextReader> reader{new util::TextReader};
  std::unique_ptr<analysis::HeaderSet> headers{new analysis::HeaderSet};
  std::unique_ptr<analysis::ComplaintTargets> targets{new analysis::ComplaintTargets};
};

bool TableAnswersAddress(const RunContext& run, const analysis::IpAddress& address) {
  return run.rules.contacts != nullptr &&
         !analysis::AbuseContactForAddress(*run.rules.contacts, address).empty();
}

bool TableAnswersName(const RunContext& run, std::string_view name) {
  return run.rules.contacts != nullptr && !name.empty() &&
         !analysis::AbuseContactForName(*run.rules.contacts, name).empty();
}

void GatherOrigin(Gathering& gathering, const input::SpamCopyRef& source) {
  RunContext& run = gathering.run;
  util::TextReader& reader = *gathering.reader;
  // A copy that cannot be opened (the walk reports it) is passed over.
  int err = 0;
  if (!OpenSpamCopy(reader, source, err)) return;
  analysis::MailEvidence evidence;
  evidence.relays = &run.relays;
  // Read as the walk reads it, so the origin is the one the walk finds.
  analysis::ScanCopyHeaders(reader, *gathering.headers, *gathering.targets, &evidence,
                            run.settings.Mail.ForwardWholeCopy);
  util::CloseTextFile(reader);
  if (!evidence.walk.origin_found) return;
  const analysis::ReceivedHop& origin = evidence.walk.origin;
  // The user's table answers these without asking anyone.
  if (TableAnswersAddress(run, origin.address) || TableAnswersName(run, origin.reverse_name.view()))
    return;
  uint32_t at = AddOnce(gathering.address_list, origin.address);
  if (gathering.per_copy) gathering.copies.back().addresses.push_back(at);
}

// Beyond "Site limit: ", how many more of a copy's sites have their
// domains asked about: the walk passes over the real organisations' ones
// and takes the next, up to this many of them.
constexpr int kMoreCandidates = 8;

// The sites the walk may choose for the copy: their domains are asked of
// the registries first, which of them are real organisations'.
void GatherSites(Gathering& gathering, const input::SpamCopyRef& source) {
  RunContext& run = gathering.run;
  analysis::SiteFinder finder = FindAdvertisedSites(run, source);
  std::vector<analysis::AdvertisedSite> sites =
      ScreenSitesUpTo(run, finder, run.settings.Mail.SiteLimit + kMoreCandidates, {});
  for (const analysis::AdvertisedSite& site : sites) {
    if (site.numeric) continue;
    uint32_t at = AddOnce(gathering.domain_list, site.name);
    if (gathering.per_copy) gathering.copies.back().domains.push_back(at);
  }
  gathering.candidates.push_back(std::move(sites));
  if (gathering.hand_over) HandSites(run, source, std::move(finder));
}

// The sites the walk will choose of each copy, as ChooseWalkSites does: a
// host the table answers by its name needs no address, and a numeric one
// is looked up as it is.
void ChooseGatheredSites(Gathering& gathering) {
  RunContext& run = gathering.run;
  for (size_t copy = 0; copy < gathering.candidates.size(); ++copy) {
    CopyAsks* asks = gathering.per_copy ? &gathering.copies[copy] : nullptr;
    int chosen = 0;
    for (const analysis::AdvertisedSite& site : gathering.candidates[copy]) {
      if (chosen == run.settings.Mail.SiteLimit) break;
      bool passed_over = false;
      if (!site.numeric) {
        const lookup::DomainFacts* facts = DomainFactsOf(run, site.name);
        passed_over = facts != nullptr && IsRealOrganisations(run, *facts);
      }
      if (passed_over && !gathering.passed_over_too) continue;
      if (!passed_over) ++chosen;
      if (site.numeric) {
        if (TableAnswersAddress(run, site.address)) continue;
        uint32_t at = AddOnce(gathering.address_list, site.address);
        if (asks != nullptr) asks->addresses.push_back(at);
        continue;
      }
      if (TableAnswersName(run, site.host) || TableAnswersName(run, site.name)) continue;
      uint32_t at = AddOnce(gathering.host_list, site.host);
      if (asks != nullptr) asks->hosts.push_back(at);
    }
  }
  gathering.candidates.clear();
}

// Adds the networks of `path` holding one of `addresses` to a cache whose
// names are read already.
void LoadNetworks(const std::string& path, const std::vector<analysis::IpAddress>& addresses,
                  lookup::Context& context) {
  lookup::Cache networks;
  lookup::LoadCacheFor(path, addresses, networks, context.now);
  for (lookup::CacheEntry& entry : networks.entries) {
    if (entry.kind == lookup::CacheEntry::Kind::kRange)
      context.cache.entries.push_back(std::move(entry));
  }
}

// The answers to `queries`, with the pass's progress on a terminal.
std::vector<lookup::Result> ResolveShowingProgress(const std::vector<lookup::Query>& queries,
                                                   lookup::Context& context) {
  LookupProgress progress;
  context.status = &progress;
  std::vector<lookup::Result> results = lookup::Resolve(queries, context);
  progress.End();
  context.status = nullptr;
  return results;
}

// Every candidate domain's registration (and, "Report registrars", its
// registrar's contact), before the sites are chosen.
std::vector<lookup::Result> LookUpDomains(Gathering& gathering, lookup::Context& context) {
  RunContext& run = gathering.run;
  std::vector<lookup::Query> queries;
  for (const std::string& domain : gathering.domains)
    queries.push_back(lookup::DomainQuery(domain));
  std::vector<lookup::Result> results = ResolveShowingProgress(queries, context);
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i].facts.Known())
      run.looked_up_domains.push_back({gathering.domains[i], results[i].facts});
    if (gathering.registrars && !results[i].contact.empty()) {
      run.looked_up_registrars.push_back(
          {gathering.domains[i], results[i].contact, results[i].source});
    }
  }
  SortLookedUpDomains(run);
  return results;
}

void GatherCopy(Gathering& gathering, const input::SpamCopyRef& source) {
  if (gathering.per_copy) gathering.copies.push_back({source.path, {}, {}, {}});
  if (gathering.origins) GatherOrigin(gathering, source);
  // Bodies are read only for advertised sites: a plain run reads headers.
  if (gathering.sites) GatherSites(gathering, source);
}

// The same copies the walk reads, in its order.
void GatherRunCopies(Gathering& gathering) {
  WalkRunCopies(gathering.run, gathering.sites, ChangedMailbox::kPassOver,
                [&gathering](const WalkedCopy& copy) { GatherCopy(gathering, copy.source); });
}

void GatherFiles(Gathering& gathering, const std::vector<std::string>& paths) {
  input::SpamCopyRef source;
  for (const std::string& path : paths) {
    if (!platform::CanOpenForReading(path)) continue;  // the caller reports it
    source.path = path;
    GatherCopy(gathering, source);
  }
}

// Whether anything is looked up for these settings, and what.
bool StartGathering(Gathering& gathering) {
  const settings::MailSettings& mail = gathering.run.settings.Mail;
  if (!mail.LookUpContacts) return false;
  gathering.origins = mail.MailOrigin;
  gathering.sites = mail.AdvertisedSites;
  gathering.registrars = mail.AdvertisedSites && mail.ReportRegistrars;
  gathering.per_copy = !mail.MoveReportedTo.empty();
  return gathering.origins || gathering.sites;
}

// The candidate domains first (which sites are real organisations'), then
// the chosen sites' host names, then every address together.
void LookUp(Gathering& gathering, bool save_cache) {
  RunContext& run = gathering.run;
  const settings::Settings& s = run.settings;
  run.rules.looked_up = &run.looked_up;
  run.rules.hosts = &run.looked_up_hosts;
  run.rules.registrars = &run.looked_up_registrars;
  bool any_site = std::any_of(gathering.candidates.begin(), gathering.candidates.end(),
                              [](const auto& sites) { return !sites.empty(); });
  if (gathering.addresses.empty() && !any_site) return;

  lookup::Context context;
  if (!s.Mail.RdapBootstrap.empty()) context.options.bootstrap = s.Mail.RdapBootstrap;
  context.options.zone = s.Mail.AbuseZone;
  context.options.net.dns_server = s.Mail.DnsServer;
  context.options.net.user_agent = kUserAgent;
  context.now = ClockSeconds();
  // The review, feedback reports and --explain name each address's source;
  // making that text costs the HTTP library, which a run answered from the
  // cache alone otherwise never loads.
  context.show_sources = run.interactive_mode || s.Mail.ReportArf || !save_cache;
  context.allowed = [&run](std::string_view address) { return MayComplainTo(run, address); };
  std::string cache_file = s.Mail.LookupCacheFile.empty()
                               ? std::string(s.ProgramDir.view()) + "tolva.cache"
                               : s.Mail.LookupCacheFile;

  // The names alone first (no network is read in): which sites are real
  // organisations' decides which hosts are asked about. A cache that exists
  // but cannot be read is left as it is: written over, every answer it
  // holds would be lost.
  const bool domains = !gathering.domains.empty();
  bool cache_readable = true;
  auto load_failed = [&](int err) {
    CacheLine(cache_file, std::string("cannot be read (") + platform::ErrorText(err) +
                              "): it is left as it is");
    save_cache = false;
    cache_readable = false;
  };
  std::vector<lookup::Result> domain_results;
  if (domains) {
    if (int err = lookup::LoadCacheFor(cache_file, {}, context.cache, context.now); err != 0)
      load_failed(err);
    domain_results = LookUpDomains(gathering, context);
  }
  ChooseGatheredSites(gathering);

  std::vector<lookup::HostAddress> found = lookup::FirstPublicAddresses(gathering.hosts, context);
  // Per host: its address's place in the list (or none), and whether it failed.
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> host_address(found.size(), kNone);
  for (size_t i = 0; i < found.size(); ++i) {
    if (!found[i].found) continue;
    run.looked_up_hosts.push_back({gathering.hosts[i], found[i].address});
    if (!TableAnswersAddress(run, found[i].address))
      host_address[i] = AddOnce(gathering.address_list, found[i].address);
  }
  // Only the networks holding this run's addresses are read in, once the
  // hosts' addresses are known too. A cache that exists but cannot be read
  // is left as it is: written over, every answer it holds would be lost.
  if (domains) {
    if (cache_readable) LoadNetworks(cache_file, gathering.addresses, context);
  } else if (int err =
                 lookup::LoadCacheFor(cache_file, gathering.addresses, context.cache, context.now);
             err != 0) {
    load_failed(err);
  }

  std::vector<lookup::Query> queries;
  for (const analysis::IpAddress& address : gathering.addresses)
    queries.push_back(lookup::AddressQuery(address));
  std::vector<lookup::Result> results = ResolveShowingProgress(queries, context);
  for (size_t i = 0; i < results.size(); ++i) {
    if (!results[i].contact.empty()) {
      run.looked_up.push_back({gathering.addresses[i], results[i].contact, results[i].source});
    }
  }
  analysis::SortLookedUpContacts(run.looked_up);
  for (const CopyAsks& asks : gathering.copies) {
    auto failed = [&](const std::vector<uint32_t>& places, auto test) {
      return std::any_of(places.begin(), places.end(), test);
    };
    bool lost = failed(asks.addresses, [&](uint32_t at) { return results[at].failed; }) ||
                failed(asks.domains, [&](uint32_t at) { return domain_results[at].failed; }) ||
                failed(asks.hosts, [&](uint32_t at) {
                  return found[at].failed ||
                         (host_address[at] != kNone && results[host_address[at]].failed);
                });
    if (lost) run.lookup_failed.insert(asks.path);
  }
  if (context.off) {
    platform::ConsoleWrite("Contact lookups off: " + context.off_reason + ".");
    platform::ConsoleLineEnd();
  }
  // A cache that cannot be written costs only the next run's time.
  if (save_cache) {
    int err = lookup::SaveCache(cache_file, context.cache, context.now);
    if (err == EWOULDBLOCK) {
      CacheLine(cache_file, "not written: another run holds its lock");
    } else if (err == EEXIST) {
      CacheLine(cache_file, "not written: " + cache_file + ".new is in the way");
    } else if (err != 0) {
      CacheLine(cache_file, std::string("not written (") + platform::ErrorText(err) + ")");
    }
  }
}

}  // namespace

void LookUpContacts(RunContext& run) {
  Gathering gathering(run);
  if (!StartGathering(gathering)) return;
  gathering.passed_over_too = run.interactive_mode;
  // Only a walk that chooses sites takes them.
  gathering.hand_over = gathering.sites && run.kind_switches.On[analysis::kSiteKind] &&
                        run.kind_switches.chosen[analysis::kSiteKind];
  GatherRunCopies(gathering);
  run.sites_handed = gathering.hand_over;
  LookUp(gathering, true);
}

void LookUpContactsOf(RunContext& run, const std::vector<std::string>& paths) {
  Gathering gathering(run);
  if (!StartGathering(gathering)) return;
  gathering.passed_over_too = true;
  GatherFiles(gathering, paths);
  LookUp(gathering, false);
}

}  // namespace app
