#include "lookup/resolver.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "analysis/ip_address.h"
#include "lookup/abuse_zone.h"
#include "lookup/bootstrap_load.h"
#include "lookup/contact_address.h"
#include "util/ascii.h"

namespace lookup {
namespace {

// One distinct thing to look up, and the queries that asked for it.
struct Item {
  Query query;
  std::vector<size_t> positions;
  Result result;
  bool followed_related = false;
  int pending = 0;       // requests under way
  bool counted = false;  // told as answered
  bool failed = false;   // a source failed
  bool settled = false;  // a source said there is no address
  DomainFacts facts;     // what the registry said, completed by the registrar
  // The addresses the registry asked is responsible for: a network it
  // names beyond them is not believed, so one server cannot answer for the
  // whole Internet in the cache.
  AddressRange authority;
};

// The state of one Resolve call while its requests run.
struct Run {
  Context& context;
  NetLoop& loop;
  std::vector<std::unique_ptr<Item>> items;
  size_t answered = 0;
  // The registries are asked after the zone: an address the zone leaves
  // open is not answered yet.
  bool registry_later = false;
  // The servers of the registry's services that were asked, those that
  // answered, and those that could not be connected to (with why, for the
  // first): lookups are off when none of them can be reached.
  std::set<std::string> services;
  std::set<std::string> servers_answered;
  std::set<std::string> unreached;
  std::string unreached_reason;
};

void TellAnswered(Run& run, Item& item) {
  if (item.counted || item.pending > 0) return;
  if (run.registry_later && item.result.contact.empty()) return;
  item.counted = true;
  ++run.answered;
  if (run.context.status != nullptr)
    run.context.status->QueriesAnswered(run.answered, run.items.size());
}

// Held by a request's answer function while it runs: the item counts as
// answered when the function asked nothing further.
struct Answering {
  Answering(Run& for_run, Item& for_item) : run(for_run), item(for_item) { --item.pending; }
  ~Answering() { TellAnswered(run, item); }
  Run& run;
  Item& item;
};

// The first reason is kept, since later failures tend to follow from it. Nothing here switches
// lookups on again, so later calls with the same context get only cached answers.
void TurnOff(Context& context, const std::string& reason) {
  if (context.off) return;
  context.off = true;
  context.off_reason = reason;
}

// Trailing dots go too, so "Example.COM." and "example.com" give the same key and the same cache
// name. A name made only of dots becomes empty.
std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = util::AsciiLower(c);
  while (!lower.empty() && lower.back() == '.') lower.pop_back();
  return lower;
}

// The leading letter keeps domain keys and address keys apart in one map.
std::string KeyOf(const Query& query) {
  if (query.kind == Query::Kind::kDomain) return "d " + LowerAscii(query.domain);
  return "a " + std::string(analysis::FormatIpAddress(query.address).view());
}

Result ResultOf(const Context& context, const CacheEntry& entry) {
  if (entry.contact.empty()) return {{}, {}, false, entry.facts};
  return {entry.contact, context.show_sources ? SourceText(entry.source) : std::string(), false,
          entry.facts};
}

// A cached address is outside input as an answer is, checked each time it
// is used: the file may have been written by an older version or by hand,
// and BADNAME may have changed since. A refused one leaves the query to the
// other sources, as if the cache held nothing. A domain's line from before
// registrations were kept is asked again.
const CacheEntry* Cached(const Context& context, const Query& query) {
  const CacheEntry* entry = query.kind == Query::Kind::kDomain
                                ? FindName(context.cache, query.domain, context.now, true)
                                : FindAddress(context.cache, query.address, context.now);
  if (entry == nullptr || entry->contact.empty()) return entry;
  if (!IsUsableContact(entry->contact) || (context.allowed && !context.allowed(entry->contact)))
    return nullptr;
  return entry;
}

// Keeps what a source said: for an address every range of the answer that
// holds it (the address alone when none does), for a domain its name.
void Keep(Context& context, const Item& item, const std::vector<AddressRange>& ranges,
          const std::string& contact, const std::string& source) {
  const Query& query = item.query;
  CacheEntry entry;
  entry.contact = contact;
  entry.source = source;
  entry.expires = context.now + (contact.empty() ? kKeepNoContactSeconds : kKeepContactSeconds);
  if (query.kind == Query::Kind::kDomain) {
    entry.kind = CacheEntry::Kind::kName;
    entry.name = LowerAscii(query.domain);
    entry.has_facts = true;
    entry.facts = item.facts;
    Remember(context.cache, std::move(entry));
    return;
  }
  bool kept = false;
  for (const AddressRange& range : ranges) {
    if (!RangeHolds(range, query.address) || !RangeHolds(item.authority, range.first) ||
        !RangeHolds(item.authority, range.last)) {
      continue;
    }
    entry.range = range;
    Remember(context.cache, entry);
    kept = true;
  }
  if (!kept) {
    entry.range = {query.address, query.address};
    Remember(context.cache, std::move(entry));
  }
}

bool ServerAvailable(const Run& run, const std::string& server) {
  return !run.context.off && !ServerGivenUp(run.loop, server) &&
         ServerOffUntil(run.context.cache, server, run.context.now) == 0;
}

// Why a server of the registry could not be connected to; empty for a
// failure of another kind.
std::string UnreachedReason(NetFailure failure, const std::string& server) {
  switch (failure) {
    case NetFailure::kCannotResolve:
      return "the name of the RDAP server " + server + " cannot be resolved";
    case NetFailure::kUnreachable:
      return "the network is unreachable";
    case NetFailure::kRefused:
      return "the RDAP server " + server + " refuses connections";
    case NetFailure::kConnectTimeout:
      return "the RDAP server " + server + " cannot be reached";
    default:
      return {};
  }
}

// Lookups are off when every server of the registry that was asked could
// not be connected to and none of them answered.
void TurnOffWhenNothingReached(Run& run) {
  if (run.services.empty() || run.context.off) return;
  for (const std::string& server : run.services) {
    if (run.servers_answered.contains(server) || !run.unreached.contains(server)) return;
  }
  TurnOff(run.context, run.unreached_reason);
}

// Declared ahead because AskRdap's callback runs RdapAnswered, which calls AskRdap again for a
// related link.
void AskRdap(Run& run, Item& item, const std::string& url);

void RdapAnswered(Run& run, Item& item, const std::string& url, const std::string& server,
                  HttpReply reply) {
  Context& context = run.context;
  // A redirect is an answer of the server first asked.
  if (reply.failure == NetFailure::kNone || reply.redirects > 0)
    run.servers_answered.insert(server);
  if (reply.failure != NetFailure::kNone) {
    item.failed = true;
    if (reply.failure == NetFailure::kDnsSilent) {
      NoteDnsFailure(context, reply.failure, false);
      return;
    }
    // What a redirect led to fails this lookup alone.
    std::string reason =
        reply.redirects == 0 ? UnreachedReason(reply.failure, server) : std::string();
    if (!reason.empty()) {
      run.unreached.insert(server);
      if (run.unreached_reason.empty()) run.unreached_reason = reason;
    }
    return;  // no answer from this source, and nothing kept
  }
  if (reply.status == 429) {
    item.failed = true;
    CacheEntry off;
    off.kind = CacheEntry::Kind::kServerOff;
    off.name = reply.server;
    off.source = url;
    off.expires = context.now + BackOffSeconds(reply.retry_after_seconds, kDefaultBackOffSeconds);
    Remember(context.cache, std::move(off));
    return;
  }
  if (reply.status == 404) {
    item.settled = true;
    Keep(context, item, {}, {}, url);
    return;
  }
  if (reply.status != 200) {
    item.failed = true;
    return;
  }
  RdapAnswer answer = ReadRdapAnswer(reply.body, context.allowed);
  if (!answer.valid) {
    item.failed = true;
    return;
  }
  CompleteFacts(item.facts, answer.facts);
  item.result.facts = item.facts;
  if (answer.contact.empty() && item.query.kind == Query::Kind::kDomain &&
      !answer.related.empty() && !item.followed_related) {
    // The registry names the registrar's own service; asked once.
    item.followed_related = true;
    AskRdap(run, item, answer.related);
    return;
  }
  Keep(context, item, answer.ranges, answer.contact, url);
  if (!answer.contact.empty()) {
    item.result = {answer.contact, context.show_sources ? SourceText(url) : std::string(), false,
                   item.facts};
  } else {
    item.settled = true;
  }
}

void AskRdap(Run& run, Item& item, const std::string& url) {
  std::string server = ServerOf(url);
  if (server.empty() || !ServerAvailable(run, server)) {
    item.failed = true;
    return;
  }
  ++item.pending;
  Fetch(
      run.loop, url,
      [&run, &item, url, server](HttpReply reply) {
        Answering answering(run, item);
        if (reply.failure != NetFailure::kSkipped && reply.failure != NetFailure::kGivenUp)
          ++run.context.requests;
        RdapAnswered(run, item, url, server, std::move(reply));
      },
      [&run, server] { return ServerAvailable(run, server); });
}

void StartRdap(Run& run, Item& item) {
  const Context& context = run.context;
  std::string base;
  std::string path;
  if (item.query.kind == Query::Kind::kDomain) {
    base = ServiceForDomain(context.bootstrap, item.query.domain);
    path = "domain/" + LowerAscii(item.query.domain);
  } else {
    analysis::IpPrefix prefix;
    base = ServiceForAddress(context.bootstrap, item.query.address, &prefix);
    item.authority = PrefixRange(prefix);
    path = "ip/" + std::string(analysis::FormatIpAddress(item.query.address).view());
  }
  if (base.empty()) {
    item.settled = true;  // no registry serves it
    return;
  }
  run.services.insert(ServerOf(base + path));
  AskRdap(run, item, base + path);
}

void StartZone(Run& run, Item& item) {
  Context& context = run.context;
  const std::string& zone = context.options.zone;
  ++item.pending;
  AskTxt(
      run.loop, ZoneQueryName(item.query.address, zone),
      [&run, &item, zone](DnsReply reply) {
        Answering answering(run, item);
        Context& context = run.context;
        if (reply.failure == NetFailure::kSkipped) {
          item.failed = true;
          return;
        }
        ++context.requests;
        // A name the server could not answer fails this source only.
        if (reply.failure != NetFailure::kNone && reply.failure != NetFailure::kNoSuchName)
          item.failed = true;
        NoteDnsFailure(context, reply.failure, DnsAnswered(run.loop));
        if (context.off) return;
        std::string contact = ContactFromTxt(reply.txt, context.allowed);
        if (!contact.empty()) {
          Keep(context, item, {}, contact, zone);
          item.result = {contact, zone, false, {}};
          return;
        }
        StartRdap(run, item);
      },
      [&context] { return !context.off; });
}

bool IsUrl(std::string_view location) {
  return util::StartsWithNoCase(location, "http://") ||
         util::StartsWithNoCase(location, "https://");
}

unsigned FileBit(BootstrapFile file) { return 1u << static_cast<int>(file); }

// The registry files the items need and have not been read yet.
unsigned FilesWanted(const Run& run) {
  unsigned want = 0;
  for (const auto& item : run.items) {
    if (item->query.kind == Query::Kind::kDomain) {
      want |= FileBit(BootstrapFile::kDns);
    } else {
      want |= FileBit(item->query.address.IsV4() ? BootstrapFile::kIpv4 : BootstrapFile::kIpv6);
    }
  }
  return want & ~run.context.bootstrap_files;
}

// Reads the registry files the items need, from a directory or over the
// network; false (lookups off) when one cannot be read.
bool ReadBootstrap(Run& run) {
  Context& context = run.context;
  unsigned want = FilesWanted(run);
  if (want == 0) return true;
  const std::string& location = context.options.bootstrap;
  std::string reason;
  for (BootstrapFile file : {BootstrapFile::kIpv4, BootstrapFile::kIpv6, BootstrapFile::kDns}) {
    if ((want & FileBit(file)) == 0) continue;
    if (!IsUrl(location)) {
      if (!LoadBootstrapFile(location, file, context.bootstrap, reason)) break;
      continue;
    }
    std::string url = location + std::string(BootstrapFileName(file));
    Fetch(run.loop, url, [&context, &reason, url, file](HttpReply reply) {
      ++context.requests;
      if (reply.failure != NetFailure::kNone || reply.status != 200) {
        if (reason.empty()) reason = url + " cannot be read";
      } else if (!ReadBootstrapFile(reply.body, file, context.bootstrap)) {
        if (reason.empty()) reason = url + " is not a service registry";
      }
    });
  }
  if (IsUrl(location)) RunNetLoop(run.loop);
  if (!reason.empty()) {
    TurnOff(context, "the RDAP bootstrap registry cannot be read: " + reason);
    return false;
  }
  context.bootstrap_read = true;
  context.bootstrap_files |= want;
  return true;
}

}  // namespace

Query AddressQuery(const analysis::IpAddress& address) {
  Query query;
  query.address = address;
  return query;
}

Query DomainQuery(std::string_view domain) {
  Query query;
  query.kind = Query::Kind::kDomain;
  query.domain = domain;
  return query;
}

void NoteDnsFailure(Context& context, NetFailure failure, bool answered) {
  if (failure != NetFailure::kDnsSilent) {
    if (failure != NetFailure::kSkipped) context.dns_answered = true;
    return;
  }
  if (!context.dns_answered && !answered) TurnOff(context, "the DNS server does not answer");
}

// A zone name passes through unchanged. For a URL the scheme's own port is dropped: over https,
// "rdap.example:443" becomes "RDAP rdap.example", while port 8443 would stay visible.
std::string SourceText(std::string_view source) {
  if (!IsUrl(source)) return std::string(source);
  std::string server = ServerOf(std::string(source));
  bool https = util::StartsWithNoCase(source, "https://");
  std::string_view own_port = https ? ":443" : ":80";
  if (server.ends_with(own_port)) server.resize(server.size() - own_port.size());
  return "RDAP " + server;
}

std::vector<Result> Resolve(const std::vector<Query>& queries, Context& context) {
  std::vector<Result> results(queries.size());
  std::map<std::string, size_t> by_key;
  std::vector<std::unique_ptr<Item>> items;
  for (size_t i = 0; i < queries.size(); ++i) {
    const Query& query = queries[i];
    if (query.kind == Query::Kind::kAddress && !analysis::IsPublicAddress(query.address)) continue;
    if (query.kind == Query::Kind::kDomain && LowerAscii(query.domain).empty()) continue;
    if (const CacheEntry* entry = Cached(context, query)) {
      results[i] = ResultOf(context, *entry);
      continue;
    }
    auto [at, added] = by_key.emplace(KeyOf(query), items.size());
    if (added) {
      items.push_back(std::make_unique<Item>());
      items.back()->query = query;
    }
    items[at->second]->positions.push_back(i);
  }
  // What could not be asked, or got no answer, failed.
  auto finish = [&](const std::vector<std::unique_ptr<Item>>& done) {
    for (const auto& item : done) {
      bool failed =
          item->result.contact.empty() && (item->failed || (context.off && !item->settled));
      for (size_t position : item->positions) {
        results[position] = item->result;
        results[position].failed = failed;
      }
    }
    return results;
  };
  if (items.empty() || context.off) return finish(items);

  std::string error;
  NetLoopHandle loop = MakeNetLoop(context.options.net, error);
  if (!loop) {
    TurnOff(context, error);
    return finish(items);
  }
  Run run{context, *loop, std::move(items), 0, false, {}, {}, {}, {}};
  bool zone = !context.options.zone.empty();
  bool needs_rdap = !zone || std::any_of(run.items.begin(), run.items.end(), [](const auto& item) {
    return item->query.kind == Query::Kind::kDomain;
  });
  // With a zone, the registry is read when the zone leaves something open.
  if (needs_rdap && !ReadBootstrap(run)) return finish(run.items);
  // Whether the zone's misses can go to the registries as they come.
  const bool registries_ready = FilesWanted(run) == 0;
  run.registry_later = zone && !registries_ready;
  if (context.status != nullptr) context.status->QueriesAnswered(0, run.items.size());
  for (auto& item : run.items) {
    if (zone && item->query.kind == Query::Kind::kAddress) {
      StartZone(run, *item);
    } else {
      StartRdap(run, *item);
    }
    TellAnswered(run, *item);  // none asked: no service for it
  }
  RunNetLoop(*loop);
  run.registry_later = false;
  if (zone && !context.off && !registries_ready) {
    // Addresses the zone did not answer go to the registries now.
    std::vector<Item*> open;
    for (auto& item : run.items) {
      if (item->result.contact.empty() && !Cached(context, item->query)) open.push_back(item.get());
    }
    if (!open.empty() && ReadBootstrap(run)) {
      for (Item* item : open) {
        StartRdap(run, *item);
        TellAnswered(run, *item);
      }
      RunNetLoop(*loop);
    }
  }
  TurnOffWhenNothingReached(run);
  for (const auto& item : run.items) {
    item->pending = 0;
    TellAnswered(run, *item);  // left open by lookups turned off
  }
  return finish(run.items);
}

}  // namespace lookup
