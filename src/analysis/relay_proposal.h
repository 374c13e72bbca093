// Proposing the "Trusted relays: " line from ordinary messages the user
// received from different senders: the hops every message shares from the
// top are the user's own mail path, and the hosts that handed the mail along
// that path are the relays to trust.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/ip_address.h"
#include "analysis/received_field.h"
#include "util/short_text.h"

namespace analysis {

struct RelayHop {
  util::ShortText receiving_host;  // the word after "by", as written; empty when none
  ReceivedHop from;                // the connecting address and its reverse name
};

// One message's hops, top down.
using RelayChain = std::vector<RelayHop>;

// Mail servers refuse a message with more Received fields than this (a
// loop); more hops are not kept, so a message made of nothing but Received
// fields cannot fill the memory.
inline constexpr size_t kMaxRelayHops = 100;

// Adds the hop of one Received field value (continuation lines joined) to
// the end of `chain`; a field ParseReceivedField passes over adds none, and
// neither does any field once the chain holds kMaxRelayHops hops.
void AddRelayHop(RelayChain& chain, std::string_view value);

// What stands for a receiving host when the chains are compared: its
// registrable domain; for an address, the address, except that every
// private, shared, link-local, unique-local or loopback address is one and
// the same network; for a name without a registrable domain, the name in
// lower case. Empty, matching nothing, when the hop names no receiving host.
std::string ReceivingSite(std::string_view host);

struct RelayProposal {
  // The receiving sites shared from the top, one per step (hops in a row
  // received at the same site are one step); empty when the top hops differ.
  std::vector<std::string> shared_sites;
  // Per chain, the index of its deepest hop in the shared steps (-1: none).
  std::vector<int> deepest;
  // The connecting addresses of the hops above each chain's deepest shared
  // hop, private ones widened to their block, loopback ones left out (they
  // are trusted anyway); in order of first appearance, no item twice.
  std::vector<IpPrefix> relays;
};

RelayProposal ProposeRelays(const std::vector<RelayChain>& chains);

// Messages that reached the user by one path: the same receiving site at
// the top (the user's own server, a forwarder, a fetched mailbox).
struct RelayPath {
  std::string site;             // ReceivingSite of the members' top hop
  std::vector<size_t> members;  // indexes of their chains, in order
  RelayProposal proposal;       // of the members, when there are two or more
};

struct PathsProposal {
  // In order of their first message; a message whose top hop names no
  // receiving host is in none.
  std::vector<RelayPath> paths;
  std::vector<int> deepest;      // per chain, as RelayProposal's; -1 off a path of two
  std::vector<IpPrefix> relays;  // the paths' relays together, no item twice
  bool several = false;          // the messages came by more than one path
};

// The chains grouped by the receiving site of their top hop; each group of
// two or more is read as ProposeRelays reads all chains.
PathsProposal ProposeRelaysByPath(const std::vector<RelayChain>& chains);

// A relay as the settings take it: an address alone, or ADDRESS/LENGTH.
std::string RelayText(const IpPrefix& relay);

// The proposal as settings lines "Trusted relays: ITEM ...", each shorter
// than the 255 characters a settings line may hold (the key adds). One line
// without items when the proposal holds none: only loopback is then trusted.
std::vector<std::string> TrustedRelayLines(const std::vector<IpPrefix>& relays);

}  // namespace analysis
