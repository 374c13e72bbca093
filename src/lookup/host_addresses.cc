/*
 * Resolves a list of host names through one net loop and picks a public address for each. The
 * callbacks write into a map by host, which is copied to the result positions after the loop has
 * run dry.
 */
#include "lookup/host_addresses.h"

#include <map>

namespace lookup {

HostAddress FirstPublicAddress(const std::vector<analysis::IpAddress>& addresses) {
  // Two passes, so that a public IPv4 address wins even when an IPv6 one stands before it.
  for (bool v4 : {true, false}) {
    for (const analysis::IpAddress& address : addresses) {
      if (address.IsV4() == v4 && analysis::IsPublicAddress(address)) return {true, address};
    }
  }
  return {};
}

std::vector<HostAddress> FirstPublicAddresses(const std::vector<std::string>& hosts, Context& context) {
  std::vector<HostAddress> results(hosts.size());
  if (hosts.empty() || context.off) return results;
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
    if (!answers.emplace(host, HostAddress{}).second) continue;
    // Map nodes do not move when others are added, so the callback can hold this pointer until the
    // loop has run.
    HostAddress* answer = &answers[host];
    AskAddresses(
        *loop, host,
        [&context, answer](DnsReply reply) {
          // A skipped question was never sent and must not count as a request.
          if (reply.failure == NetFailure::kSkipped) return;
          ++context.requests;
          if (reply.failure == NetFailure::kDnsSilent && !context.off) {
            context.off = true;
            context.off_reason = "the DNS server does not answer";
          }
          if (reply.failure == NetFailure::kNone) *answer = FirstPublicAddress(reply.addresses);
        },
        [&context] { return !context.off; });
  }
  RunNetLoop(*loop);
  for (size_t i = 0; i < hosts.size(); ++i) results[i] = answers[hosts[i]];
  return results;
}

}  // namespace lookup
