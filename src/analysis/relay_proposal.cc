/*
 * Works out which hosts handed mail along the user's own path by comparing the Received hops of
 * several messages from the top down. AddRelayHop builds a chain for each message; hops received
 * in a row at one site are folded into steps, and the steps are compared depth by depth until they
 * differ. Connecting addresses above the deepest shared hop become the relays, which can then be
 * written as settings lines. Comparison goes by position, so a chain must be filled from its top
 * field downwards.
 */
#include "analysis/relay_proposal.h"

#include <algorithm>
#include <string_view>

#include "analysis/registrable_domain.h"
#include "util/ascii.h"
#include "util/text_helpers.h"

namespace analysis {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The word after the "by" of a Received field: the relay that recorded it.
// Parenthesised groups are passed over (a "(HELO by)" is the sender's text),
// and so is the word right after "from", which may be anything the sender
// said.
std::string_view ReceivingHostOf(std::string_view value) {
  // In "from by (HELO by) by mx.example.org; ..." the first "by" follows "from" and is not taken,
  // the group is passed over, and the last "by" makes mx.example.org the result.
  size_t pos = 0;
  bool after_from = false, after_by = false;
  while (pos < value.size()) {
    if (IsBlank(value[pos])) {
      ++pos;
      continue;
    }
    if (value[pos] == '(') {
      int depth = 0;
      for (; pos < value.size(); ++pos) {
        if (value[pos] == '(') ++depth;
        if (value[pos] == ')' && --depth == 0) break;
      }
      ++pos;
      continue;
    }
    size_t start = pos;
    while (pos < value.size() && !IsBlank(value[pos]) && value[pos] != '(' && value[pos] != ';') {
      ++pos;
    }
    std::string_view word = value.substr(start, pos - start);
    // A lone ';' gives an empty word, and stepping over it keeps the loop moving. Right after "by"
    // that empty word is returned, so the hop names no receiving host.
    if (pos < value.size() && value[pos] == ';') ++pos;
    if (after_by) return word;
    after_by = !after_from && util::EqualsNoCase(word, "by");
    after_from = util::EqualsNoCase(word, "from");
  }
  return {};
}

// The blocks a relay address is widened to: a network of the user's
// provider numbers its hosts from the whole block.
constexpr std::string_view kPrivateBlocks[] = {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16",
                                               "100.64.0.0/10", "fc00::/7"};
constexpr std::string_view kLoopback[] = {"127.0.0.0/8", "::1/128"};
constexpr std::string_view kLinkLocal[] = {"169.254.0.0/16", "fe80::/10"};

// The first block holding the address wins and is stored in `found`. Without a match `found` keeps
// what the caller put there, which ProposeRelays relies on.
bool InAny(const IpAddress& address, const std::string_view* texts, size_t count,
           IpPrefix* found = nullptr) {
  for (size_t i = 0; i < count; ++i) {
    IpPrefix prefix;
    if (ParseIpPrefix(texts[i], prefix) && PrefixContains(prefix, address)) {
      if (found != nullptr) *found = prefix;
      return true;
    }
  }
  return false;
}

bool IsLoopback(const IpAddress& address) {
  return InAny(address, kLoopback, std::size(kLoopback));
}

bool IsPrivate(const IpAddress& address) {
  return InAny(address, kPrivateBlocks, std::size(kPrivateBlocks)) || IsLoopback(address) ||
         InAny(address, kLinkLocal, std::size(kLinkLocal));
}

// The address written as a receiving host: bare, "[ADDR]" or "[IPv6:ADDR]".
bool HostAddress(std::string_view host, IpAddress& address) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (util::StartsWithNoCase(host, "IPv6:")) host.remove_prefix(5);
  }
  return ParseIpAddress(host, address);
}

struct Step {
  std::string site;
  int last_hop = 0;
};

std::vector<Step> StepsOf(const RelayChain& chain) {
  std::vector<Step> steps;
  for (size_t i = 0; i < chain.size(); ++i) {
    std::string site = ReceivingSite(chain[i].receiving_host.view());
    // An empty site never joins the step above it, so two in a row stay apart. Hops received at A,
    // A, B give the steps A (last hop 1) and B (last hop 2).
    if (!steps.empty() && !site.empty() && steps.back().site == site) {
      steps.back().last_hop = static_cast<int>(i);
    } else {
      steps.push_back(Step{std::move(site), static_cast<int>(i)});
    }
  }
  return steps;
}

}  // namespace

void AddRelayHop(RelayChain& chain, std::string_view value) {
  if (chain.size() >= kMaxRelayHops) return;
  RelayHop hop;
  if (!ParseReceivedField(value, hop.from)) return;
  hop.receiving_host.Set(ReceivingHostOf(value));
  chain.push_back(hop);
}

std::string ReceivingSite(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return {};
  IpAddress address;
  if (HostAddress(host, address)) {
    // One fixed text for all these addresses lets paths match even when their internal hops show
    // different addresses from message to message.
    if (IsPrivate(address)) return "a private network";
    return std::string(FormatIpAddress(address).view());
  }
  util::ShortText domain;
  if (RegistrableDomain(host, domain)) return std::string(domain.view());
  std::string lower(host);
  for (char& c : lower) c = util::AsciiLower(c);
  return lower;
}

RelayProposal ProposeRelays(const std::vector<RelayChain>& chains) {
  RelayProposal proposal;
  proposal.deepest.assign(chains.size(), -1);
  // With no chains `shared` would stay true and the loop below would read steps[0], which does not
  // exist.
  if (chains.empty()) return proposal;
  std::vector<std::vector<Step>> steps;
  for (const RelayChain& chain : chains) steps.push_back(StepsOf(chain));
  for (size_t depth = 0;; ++depth) {
    bool shared = true;
    for (const std::vector<Step>& own : steps) {
      shared = shared && depth < own.size() && !own[depth].site.empty() &&
               own[depth].site == steps[0][depth].site;
    }
    if (!shared) break;
    proposal.shared_sites.push_back(steps[0][depth].site);
    for (size_t m = 0; m < chains.size(); ++m) proposal.deepest[m] = steps[m][depth].last_hop;
  }
  for (size_t m = 0; m < chains.size(); ++m) {
    // The deepest shared hop itself is left out, because its connecting address may already be the
    // outside sender's. With a deepest hop of 2, hops 0 and 1 give relays; with 0 or -1 none do.
    for (int i = 0; i < proposal.deepest[m]; ++i) {
      const IpAddress& address = chains[m][static_cast<size_t>(i)].from.address;
      if (IsLoopback(address)) continue;
      // Length 128 means the single address, for IPv4 too. It stays that way unless the next call
      // finds a private block to replace it, so a link-local address is not widened.
      IpPrefix relay{address, 128};
      InAny(address, kPrivateBlocks, std::size(kPrivateBlocks), &relay);
      if (std::find(proposal.relays.begin(), proposal.relays.end(), relay) ==
          proposal.relays.end()) {
        proposal.relays.push_back(relay);
      }
    }
  }
  return proposal;
}

PathsProposal ProposeRelaysByPath(const std::vector<RelayChain>& chains) {
  PathsProposal proposal;
  proposal.deepest.assign(chains.size(), -1);
  size_t on_paths = 0;
  for (size_t m = 0; m < chains.size(); ++m) {
    std::string site =
        chains[m].empty() ? std::string() : ReceivingSite(chains[m][0].receiving_host.view());
    if (site.empty()) continue;
    ++on_paths;
    auto path = std::find_if(proposal.paths.begin(), proposal.paths.end(),
                             [&](const RelayPath& known) { return known.site == site; });
    if (path == proposal.paths.end()) {
      proposal.paths.push_back(RelayPath{std::move(site), {}, {}});
      path = proposal.paths.end() - 1;
    }
    path->members.push_back(m);
  }
  proposal.several = proposal.paths.size() > 1 || on_paths < chains.size();
  for (RelayPath& path : proposal.paths) {
    // A lone chain would agree with itself at every named step, and the hosts of its sender's side
    // would end up among the relays.
    if (path.members.size() < 2) continue;
    std::vector<RelayChain> members;
    for (size_t m : path.members) members.push_back(chains[m]);
    path.proposal = ProposeRelays(members);
    for (size_t i = 0; i < path.members.size(); ++i) {
      // The group's results are numbered by position within the group; `members` maps them back to
      // the caller's chains.
      proposal.deepest[path.members[i]] = path.proposal.deepest[i];
    }
    for (const IpPrefix& relay : path.proposal.relays) {
      if (std::find(proposal.relays.begin(), proposal.relays.end(), relay) ==
          proposal.relays.end()) {
        proposal.relays.push_back(relay);
      }
    }
  }
  return proposal;
}

std::string RelayText(const IpPrefix& relay) {
  std::string text(FormatIpAddress(relay.address).view());
  if (relay.length < 128) {
    int bits = relay.address.IsV4() ? relay.length - 96 : relay.length;
    text += "/" + std::string(util::DecimalText(bits).view());
  }
  return text;
}

std::vector<std::string> TrustedRelayLines(const std::vector<IpPrefix>& relays) {
  constexpr std::string_view kKey = "Trusted relays: ";
  std::vector<std::string> lines{std::string(kKey)};
  for (const IpPrefix& relay : relays) {
    std::string item = RelayText(relay);
    std::string& line = lines.back();
    bool first = line.size() == kKey.size();
    // The 1 is the blank between items. With a limit of 255, a line of 240 characters and an item
    // of 14 would reach it, so the item opens a new line that repeats the key.
    if (!first && line.size() + 1 + item.size() >= static_cast<size_t>(util::kMaxTextLength)) {
      lines.push_back(std::string(kKey) + item);
    } else {
      if (!first) line += ' ';
      line += item;
    }
  }
  return lines;
}

}  // namespace analysis
