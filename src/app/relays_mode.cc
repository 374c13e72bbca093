/*
 * Compares the Received hops of two or more messages and prints setting lines for the relays they
 * share. ReadChain turns each file into a chain, ProposeRelaysByPath compares all chains, and
 * ShowChain prints each with its deepest shared hop marked. The shared sites follow, for one path
 * or through ShowPaths for several, and the proposed lines come last. Files, chains and
 * proposal.deepest go by the same index. Once the mode is asked for, control does not return to
 * the caller: the process exits with 0, or with 1 through Refuse.
 */
#include "app/relays_mode.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/header_scanner.h"
#include "analysis/mail_evidence.h"
#include "analysis/relay_proposal.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "util/text_file_reader.h"
#include "util/text_helpers.h"

namespace app {
namespace {

// Also used to finish a row that earlier ConsoleWrite calls began.
void Say(std::string_view line) {
  platform::ConsoleWrite(line);
  platform::ConsoleLineEnd();
}

// Text from outside, such as a file name, goes in `outside_text`, the one part written through
// ConsoleWriteVisible.
[[noreturn]] void Refuse(std::string_view line, std::string_view outside_text = {},
                         std::string_view reason = {}) {
  platform::ConsoleWrite(line);
  platform::ConsoleWriteVisible(outside_text);
  platform::ConsoleWrite(reason);
  platform::ConsoleLineEnd();
  platform::Exit(1);
}

// The hops of the message in `path`, top down, from its header block.
analysis::RelayChain ReadChain(std::string_view path) {
  int err = 0;
  int fd = platform::OpenRegularForReading(path, err);
  if (fd < 0) {
    // Refuse does not return, so the descriptor is valid from here on.
    Refuse("Cannot read ", path, std::string(": ") + platform::ErrorText(err) + ".");
  }
  analysis::RelayChain chain;
  analysis::MailEvidence evidence;
  // The callback appends to the local chain by reference, so the chain must live until the scan is
  // over. Hops are stored in the order the scanner reports them.
  evidence.on_received = [&chain](std::string_view value) { analysis::AddRelayHop(chain, value); };
  // Held on the heap: the reader's buffer is too large for the stack.
  auto reader = std::make_unique<util::TextReader>();
  auto headers = std::make_unique<analysis::HeaderSet>();
  analysis::ComplaintTargets targets;
  util::OpenTextRangeOf(*reader, fd, path, 0, -1);
  // The scan fills the headers and targets as well, but only the hops gathered by the callback are
  // kept.
  analysis::ScanHeadersWhole(*reader, *headers, targets, &evidence);
  // The reader works on the descriptor, so it is closed first.
  util::CloseTextFile(*reader);
  platform::CloseFile(fd);
  return chain;
}

// `deepest` counts from 0 while the printed numbers count from 1: a value of 1 marks the row "2.".
// A value that matches no index, such as -1, marks none.
void ShowChain(std::string_view path, const analysis::RelayChain& chain, int deepest) {
  platform::ConsoleWrite("Received hops of ");
  platform::ConsoleWriteVisible(path);
  Say(chain.empty() ? ": none." : ", top down:");
  for (size_t i = 0; i < chain.size(); ++i) {
    const analysis::RelayHop& hop = chain[i];
    platform::ConsoleWrite(static_cast<int>(i) == deepest ? "  * " : "    ");
    platform::ConsoleWrite(util::DecimalText(static_cast<long long>(i) + 1).view());
    platform::ConsoleWrite(". by ");
    platform::ConsoleWriteVisible(hop.receiving_host.empty() ? "(no host)"
                                                             : hop.receiving_host.view());
    platform::ConsoleWrite(" from ");
    platform::ConsoleWrite(analysis::FormatIpAddress(hop.from.address).view());
    if (!hop.from.reverse_name.empty()) {
      platform::ConsoleWrite(" (");
      platform::ConsoleWriteVisible(hop.from.reverse_name.view());
      platform::ConsoleWrite(")");
    }
    platform::ConsoleLineEnd();
  }
}

// Finishes a row the caller began: three sites give "a, b, c.", an empty list just the full stop.
void WriteSites(const std::vector<std::string>& sites) {
  for (size_t i = 0; i < sites.size(); ++i) {
    if (i > 0) platform::ConsoleWrite(", ");
    platform::ConsoleWriteVisible(sites[i]);
  }
  Say(".");
}

void SayNotOnAPath(std::string_view path, std::string_view reason, std::string_view outside = {}) {
  platform::ConsoleWrite("Not on a path: ");
  platform::ConsoleWriteVisible(path);
  platform::ConsoleWrite(": ");
  platform::ConsoleWrite(reason);
  platform::ConsoleWriteVisible(outside);
  Say(".");
}

// Messages that came by different paths: each path of two or more named
// with what its messages share, and each message on no such path with why.
// False when no path has two messages.
bool ShowPaths(char** files, const std::vector<analysis::RelayChain>& chains,
               const analysis::PathsProposal& proposal) {
  bool any = false;
  std::vector<bool> placed(chains.size(), false);
  for (const analysis::RelayPath& path : proposal.paths) {
    // A path with a single member shares nothing with another message. Its member stays unplaced,
    // so the second loop lists it with a reason.
    if (path.members.size() < 2) continue;
    any = true;
    platform::ConsoleWrite("Path by ");
    platform::ConsoleWriteVisible(path.site);
    platform::ConsoleWrite(": ");
    for (size_t i = 0; i < path.members.size(); ++i) {
      if (i > 0) platform::ConsoleWrite(", ");
      // Members are indexes into the command line's files, and so into `chains` and `placed` too.
      platform::ConsoleWriteVisible(files[path.members[i]]);
      placed[path.members[i]] = true;
    }
    Say(".");
    platform::ConsoleWrite("  Received in every message of it, from the top: ");
    WriteSites(path.proposal.shared_sites);
  }
  for (size_t m = 0; m < chains.size(); ++m) {
    if (placed[m]) continue;
    // The empty chain must be ruled out first, because the following tests read its top hop.
    if (chains[m].empty()) {
      SayNotOnAPath(files[m], "it has no Received hop");
    } else if (chains[m][0].receiving_host.empty()) {
      SayNotOnAPath(files[m], "its top hop names no receiving host");
    } else {
      SayNotOnAPath(files[m], "only one message came by ", chains[m][0].receiving_host.view());
    }
  }
  return any;
}

}  // namespace

void RunRelaysModeIfAsked(int argc, char** argv) {
  // Only the first argument selects the mode; otherwise nothing is touched and the caller goes on.
  if (argc < 2 || std::string_view(argv[1]) != "--relays") return;
  platform::ReportConsoleLossAsFailure();
  // The program name and "--relays" are not files: with "tolva --relays a b", argc is 4 and count
  // is 2.
  const int count = argc - 2;
  char** files = argv + 2;
  if (count < 2) {
    Refuse(
        "tolva --relays needs two or more messages from different senders: "
        "tolva --relays FILE FILE...");
  }
  // Every file is read before anything is shown: a file that cannot be read
  // gives its one line only.
  std::vector<analysis::RelayChain> chains;
  for (int i = 0; i < count; ++i) chains.push_back(ReadChain(files[i]));
  analysis::PathsProposal proposal = analysis::ProposeRelaysByPath(chains);
  for (int i = 0; i < count; ++i) {
    ShowChain(files[i], chains[static_cast<size_t>(i)], proposal.deepest[static_cast<size_t>(i)]);
    Say("");
  }
  if (proposal.several) {
    // Finding no common path is a result, not an error, hence exit code 0; the lines below would
    // have nothing to propose.
    if (!ShowPaths(files, chains, proposal)) {
      Say("The messages share no receiving host from the top: no relays to propose.");
      platform::Exit(0);
    }
  } else {
    platform::ConsoleWrite("Received in every message, from the top: ");
    // Without several paths the first one speaks for all messages, so the proposal must hold at
    // least one path here.
    WriteSites(proposal.paths[0].proposal.shared_sites);
  }
  // Reached for one path and for several alike; the lines come from the relays of the whole
  // proposal, not path by path.
  Say("The hops above each deepest shared one (*) came from relays of yours:");
  for (const std::string& line : analysis::TrustedRelayLines(proposal.relays)) Say(line);
  platform::Exit(0);
}

}  // namespace app
