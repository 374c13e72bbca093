// One event loop for every network request of a run: HTTP(S) through curl's
// multi interface and DNS through c-ares, driven together without a thread
// per request. Requests wait in a queue until a slot is free: at most
// `max_in_flight` at once, at most `max_per_server` to one host and port.
// A server (host and port) whose connection is refused or that times out
// twice is given up for the loop's life: what waits for it fails at once,
// so a black-holed or stalling server costs at most two timeouts, not one
// per request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/ip_address.h"

namespace lookup {

struct NetLimits {
  int max_in_flight = 16;
  int max_per_server = 4;
  long connect_timeout_ms = 3000;  // also the wait for a DNS answer
  long answer_timeout_ms = 10000;
  size_t max_answer_bytes = 1 << 20;
  int failures_to_give_up = 2;  // timeouts or refusals of one server
};

struct NetOptions {
  NetLimits limits;
  std::string dns_server;  // "ADDRESS[:PORT]"; empty: the system's resolver
  std::string user_agent;
};

enum class NetFailure : uint8_t {
  kNone,
  kCannotResolve,   // the server's host name has no address
  kUnreachable,     // the network is unreachable
  kRefused,         // nothing listens on the server's port
  kConnectTimeout,  // no connection in time
  kTimeout,         // no whole answer in time
  kTooLarge,        // the answer passed max_answer_bytes
  kRedirect,        // too many redirects, or one to a refused scheme
  kDnsSilent,       // the DNS server gave no answer in time
  kNoSuchName,      // DNS: no such name, or no record of the type asked
  kBadAnswer,       // DNS: SERVFAIL, REFUSED, or a damaged answer for that name
  kGivenUp,         // the server failed often enough in this loop: not asked
  kSkipped,         // no longer wanted when its turn came: never sent
  kOther,
};

struct HttpReply {
  NetFailure failure = NetFailure::kNone;
  long status = 0;
  std::string body;
  int64_t retry_after_seconds = 0;  // from a Retry-After field; 0: none
  // The host:port of the last request made: after a redirect, that of its
  // target, which then is what failed or answered.
  std::string server;
  int redirects = 0;
};

struct DnsReply {
  NetFailure failure = NetFailure::kNone;
  std::vector<std::string> txt;  // each record's strings joined
  std::vector<analysis::IpAddress> addresses;
};

struct NetLoop;
struct NetLoopDeleter {
  void operator()(NetLoop* loop) const;
};
using NetLoopHandle = std::unique_ptr<NetLoop, NetLoopDeleter>;

// A loop, or none with `error` set (the libraries could not be set up, or
// the DNS server is not an address).
NetLoopHandle MakeNetLoop(const NetOptions& options, std::string& error);

// Asked when a queued request's turn comes: false skips it (kSkipped), so a
// server that asked to be left alone, or a run gone offline, gets nothing
// more.
using StillWanted = std::function<bool()>;

// Queues a GET of `url` (http or https) with "Accept: application/rdap+json".
// Redirects are followed, at most 5, never from https to http; each target
// is resolved as the first URL was (through the DNS server when one is set)
// and counts against its own server.
void Fetch(NetLoop& loop, const std::string& url, std::function<void(HttpReply)> done,
           StillWanted wanted = {});
// Queues a TXT query.
void AskTxt(NetLoop& loop, const std::string& name, std::function<void(DnsReply)> done,
            StillWanted wanted = {});
// Queues an A and AAAA query (the hosts file is read first).
void AskAddresses(NetLoop& loop, const std::string& host, std::function<void(DnsReply)> done,
                  StillWanted wanted = {});

// The "host:port" a URL's requests count against; empty when it is no
// http(s) URL.
std::string ServerOf(const std::string& url);

// Runs until every request has been answered or has failed. A `done`
// function may queue further requests.
void RunNetLoop(NetLoop& loop);

// Forgets the requests that have not started; their `done` is never called.
void DropWaiting(NetLoop& loop);

// How many requests were started since the loop was made.
int StartedRequests(const NetLoop& loop);

// Whether the loop gave `server` (host:port) up.
bool ServerGivenUp(const NetLoop& loop, const std::string& server);

// Whether the DNS server gave any answer (a record, no such name, a
// failure for the name) to the loop's queries.
bool DnsAnswered(const NetLoop& loop);

// The TXT records of a DNS answer, each record's strings joined; kBadAnswer
// when the answer is damaged.
NetFailure ReadTxtAnswer(const unsigned char* answer, int length, std::vector<std::string>& txt);

// How long a server that answered 429 is left alone: `retry_after` seconds
// (from its Retry-After field, seconds or an HTTP date), `fallback` when
// there was none or it was unreadable, never more than one day.
int64_t BackOffSeconds(int64_t retry_after, int64_t fallback);

}  // namespace lookup
