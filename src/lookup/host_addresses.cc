/*
 * Resolves host names to one public address each. FirstPublicAddresses queues a query per distinct
 * name on a loop of its own, runs that loop to its end and copies the answers to the positions in
 * `hosts`. Results start out as failed, so a name that was skipped reads as unanswered and not as
 * having no address.
 */
#include "lookup/host_addresses.h"

#include <map>

namespace lookup {

HostAddress FirstPublicAddress(const std::vector<analysis::IpAddress>& addresses) {
  // Two passes, so a public IPv4 address wins even when it stands after an IPv6 one.
  for (bool v4 : {true, false}) {
    for (const analysis::IpAddress& address : addresses) {
      if (address.IsV4() == v4 && analysis::IsPublicAddress(address)) return {true, address};
    }
  }
  return {};
}

std::vector<HostAddress> FirstPublicAddresses(const std::vector<std::string>& hosts,
                                              Context& context) {
  std::vector<HostAddress> results(hosts.size());
  if (hosts.empty()) return results;
  for (HostAddress& result : results) result.failed = true;  // until answered
  if (context.off) return results;
  std::string error;
  NetLoopHandle loop = MakeNetLoop(context.options.net, error);
  if (!loop) {
    context.off = true;
    context.off_reason = error;
    return results;
  }
  // Each distinct host once; its answer goes to every position asking.
  std::map<std::string, HostAddress> answers;
  for (const std::string& host : hosts) {
    if (!answers.emplace(host, HostAddress{false, {}, true}).second) continue;
    // The callback keeps this pointer while later hosts are inserted; a std::map does not move its
    // elements, so it stays valid.
    HostAddress* answer = &answers[host];
    NetLoop* asking = loop.get();
    AskAddresses(
        *loop, host,
        [&context, answer, asking](DnsReply reply) {
          if (reply.failure == NetFailure::kSkipped) return;
          ++context.requests;
          NoteDnsFailure(context, reply.failure, DnsAnswered(*asking));
          if (reply.failure == NetFailure::kNone) *answer = FirstPublicAddress(reply.addresses);
          // No such name is an answer; what failed may answer another time.
          answer->failed =
              reply.failure != NetFailure::kNone && reply.failure != NetFailure::kNoSuchName;
        },
        [&context] { return !context.off; });
  }
  RunNetLoop(*loop);
  for (size_t i = 0; i < hosts.size(); ++i) results[i] = answers[hosts[i]];
  return results;
}

}  // namespace lookup
