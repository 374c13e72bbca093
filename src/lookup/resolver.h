// Finding the abuse desks of addresses and domains at run time: the cache,
// then the abuse DNS zone (when one is set), then the registries' RDAP
// services. All lookups of a run are made together before the first
// complaint is written; a failure is an answer of "none", never the end of
// the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ip_address.h"
#include "lookup/bootstrap.h"
#include "lookup/cache.h"
#include "lookup/net_loop.h"
#include "lookup/rdap_answer.h"

namespace lookup {

inline constexpr std::string_view kDefaultBootstrap = "https://data.iana.org/rdap/";
// How long a server that answered 429 without Retry-After is left alone.
inline constexpr int64_t kDefaultBackOffSeconds = 60;

struct Query {
  enum class Kind : uint8_t { kAddress, kDomain };
  Kind kind = Kind::kAddress;
  analysis::IpAddress address;
  std::string domain;
};

Query AddressQuery(const analysis::IpAddress& address);
Query DomainQuery(std::string_view domain);

struct Result {
  std::string contact;  // empty: no usable address found
  std::string source;   // "RDAP " + server, or the zone; empty with no contact
  // No contact because something failed (a server that did not answer, a
  // damaged answer, lookups off), not because the registry publishes none:
  // a later run may find it.
  bool failed = false;
  DomainFacts facts;  // a domain's registration, as its registry (or registrar) said
};

struct LookupOptions {
  // A directory holding ipv4.json, ipv6.json and dns.json, or an http(s)
  // URL ending in "/".
  std::string bootstrap = std::string(kDefaultBootstrap);
  std::string zone;  // empty: no abuse zone
  NetOptions net;
};

// Told how far a Resolve call is, for the caller's progress display: a query
// counts as answered once no request of it is under way. Answers from the
// cache need no request and are not counted.
class ResolveStatus {
 public:
  virtual ~ResolveStatus() = default;
  virtual void QueriesAnswered(size_t answered, size_t total) = 0;
};

// What the lookups of a run share: settings, the clock, the cache, and
// whether lookups were turned off.
struct Context {
  LookupOptions options;
  int64_t now = 0;        // seconds since 1970 (UTC), from the caller's clock
  Cache cache;            // loaded before, saved after
  ContactFilter allowed;  // the user's excluded names; empty: none
  bool off = false;       // no further requests in this run
  std::string off_reason;
  // The DNS server answered something in this run: its silence later is
  // one name's failure, not the server's.
  bool dns_answered = false;
  Bootstrap bootstrap;
  bool bootstrap_read = false;
  // Which registry files (bit 1 << BootstrapFile) have been read: a run asks
  // about domains first and addresses later, each with the files it needs.
  unsigned bootstrap_files = 0;
  int requests = 0;  // requests sent, for the statistics (and tests)
  // Whether Result::source is filled in. Its text names the server of a
  // URL, read by the HTTP library: a run that shows no sources and is
  // answered from the cache alone then never loads that library.
  bool show_sources = true;
  ResolveStatus* status = nullptr;  // none: no progress is told
};

// One result per query, in order. Addresses that are not public are never
// asked about. A failure belongs to what failed: one name's DNS answer fails
// that name, a server given up (net_loop.h) fails what it was asked, a
// server an answer named (a redirect, a registrar's link) fails that
// lookup. Only when nothing can be reached (the DNS server never answers,
// no RDAP server of the registry can be connected to) or the registry
// cannot be read are lookups off: `off_reason` says why and later queries
// are answered from the cache only.
std::vector<Result> Resolve(const std::vector<Query>& queries, Context& context);

// "RDAP " + the server of a URL (host, and the port when it is not the
// scheme's own), or the zone itself: how an answer's source is shown.
std::string SourceText(std::string_view source);

// Notes a DNS failure in `context`: a server that gave no answer at all in
// this run (`answered` tells of the current loop) turns lookups off.
void NoteDnsFailure(Context& context, NetFailure failure, bool answered);

}  // namespace lookup
