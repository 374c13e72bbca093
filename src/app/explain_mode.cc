/*
 * Prints, for the copy files named on the command line, how their complaints would be chosen, and
 * ends the program with an exit code. The settings are read and the contacts of all the files
 * looked up before the first file is shown. For one file the Received fields are printed while the
 * headers are scanned, which also builds up the origin walk; the header sites, the origin and the
 * advertised sites follow from what that scan left. The addresses accepted for header sites are
 * passed on to the origin step, so that it can point out a repeated one. Screening works on copies
 * of the scanned targets.
 */
#include "app/explain_mode.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/address_selection.h"
#include "analysis/body_links.h"
#include "analysis/header_scanner.h"
#include "analysis/mail_evidence.h"
#include "analysis/registrable_domain.h"
#include "analysis/relay_proposal.h"
#include "analysis/site_contacts.h"
#include "app/contact_lookup.h"
#include "app/copy_walk.h"
#include "app/run.h"
#include "app/run_context.h"
#include "app/site_choice.h"
#include "app/site_standing.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "util/calendar.h"
#include "util/text_file_reader.h"
#include "util/text_helpers.h"

namespace app {
namespace {

using analysis::ComplaintKind;

void Write(std::string_view text) { platform::ConsoleWrite(text); }
// Text from the copy or the user's files: control bytes made visible.
void WriteOutside(std::string_view text) { platform::ConsoleWriteVisible(text); }
void End() { platform::ConsoleLineEnd(); }

void CannotRead(std::string_view path, int err) {
  Write("Cannot read ");
  WriteOutside(path);
  Write(": ");
  Write(platform::ErrorText(err));
  End();
}

// One Received field: what was read from it and what the origin walk
// made of it; the walk is fed as the run feeds it.
void ShowReceived(const RunContext& run, analysis::OriginWalk& walk, int number,
                  std::string_view value) {
  Write("Received ");
  Write(util::DecimalText(number).view());
  Write(": ");
  // A finished walk takes nothing more from later fields, so they get a line with the reason and
  // are not parsed.
  if (walk.finished) {
    Write(walk.origin_found ? "not read: below the origin" : "not read: below an unreadable field");
    End();
    return;
  }
  analysis::ReceivedHop hop;
  analysis::SkipReason reason = analysis::SkipReason::kNone;
  // This reading serves the display only; the walk's own state changes in the feeding call at the
  // end.
  switch (analysis::ReadReceivedField(value, hop, &reason)) {
    case analysis::ReceivedReading::kSkipped:
      // A reason that has no hand-over form name gives an empty text here and falls through to the
      // general wording.
      if (reason == analysis::SkipReason::kSendingProgram) {
        Write("skipped: a sending program's record, not a relay's (from an address by an address)");
      } else if (std::string_view form = analysis::HandOverFormName(reason); !form.empty()) {
        Write("skipped: a hand-over inside one system (");
        Write(form);
        Write(")");
      } else {
        Write("skipped: no relay hand-over (no from or by part, or a mail retrieval)");
      }
      break;
    case analysis::ReceivedReading::kUnreadable:
      Write("unreadable: no connecting address; the fields below cannot be placed");
      break;
    case analysis::ReceivedReading::kHop: {
      // A chain of this one field, built only to learn the receiving host. It may stay empty when
      // the field gives no hop, hence the test before chain[0] is read.
      analysis::RelayChain chain;
      analysis::AddRelayHop(chain, value);
      Write("by ");
      WriteOutside(chain.empty() || chain[0].receiving_host.empty()
                       ? "(no host)"
                       : chain[0].receiving_host.view());
      Write(" from ");
      Write(analysis::FormatIpAddress(hop.address).view());
      if (!hop.reverse_name.empty()) {
        Write(" (");
        WriteOutside(hop.reverse_name.view());
        Write(")");
      }
      Write(analysis::IsTrusted(run.relays, hop.address) ? ": trusted"
                                                         : ": not trusted: the origin");
      break;
    }
  }
  End();
  // Fed after the line is written, so the test for a finished walk sees only what earlier fields
  // did. If field 2 ends the walk, field 2 is still shown in full and field 3 is the first to say
  // "not read".
  analysis::FeedReceivedField(walk, run.relays, value);
}

// Why the site screening refused a target, as the screening recorded it.
std::string_view Refusal(const analysis::Target& target) {
  // The default covers kTooLong but also kNone, so this may be asked only about a target that was
  // really refused.
  switch (target.refusal) {
    case analysis::SiteRefusal::kExcluded:
      return "refused: listed in BADNAME";
    case analysis::SiteRefusal::kNotHostName:
      return "refused: not a plain host name";
    case analysis::SiteRefusal::kTooShort:
      return "refused: shorter than 5 characters or without a dot";
    default:
      return "refused: too long for its complaint address";
  }
}

// Where a header site's address came from, as its completion recorded it.
std::string_view AddressSourceText(analysis::AddressSource source) {
  // The default takes kNone along with kPostmaster: an address that was not made of a site would
  // be described as postmaster@, so callers pass only completed header sites.
  switch (source) {
    case analysis::AddressSource::kContactsTable:
      return "from the contacts table";
    case analysis::AddressSource::kAbuseAtDomain:
      return "abuse@ the registrable domain";
    default:
      return "postmaster@ the site";
  }
}

void ShowAddress(std::string_view address, std::string_view source) {
  Write(" -> ");
  WriteOutside(address);
  Write(" (");
  Write(source);
  Write(")");
}

// Why a kind is left out: the line's names, or mail's default without one.
std::string_view LeftOutReason(const RunContext& run) {
  return run.settings.Mail.ComplaintKindsGiven
             ? "left out by \"Complaint kinds: \""
             : "left out: mail gets only Origin and Site without a \"Complaint kinds: \" line";
}

void WriteLeftOut(const RunContext& run) {
  Write("; ");
  Write(LeftOutReason(run));
}

constexpr std::string_view kAlreadyUsed = "; a complaint of the copy already goes there";

// The sites the header lines give, each kind in the order the run takes
// them, screened and completed on copies of the targets and switches.
// Returns the addresses the run would complain to.
std::vector<util::ShortText> ShowHeaderSites(RunContext& run,
                                             const analysis::ComplaintTargets& scanned) {
  std::vector<util::ShortText> made;
  // `scanned` has to stay as the headers left it: the loop below compares it with this working
  // copy, and the origin step starts from it again.
  analysis::ComplaintTargets targets = scanned;
  analysis::KindSwitches switches = run.kind_switches;
  // Path is screened before the other kinds because its result decides whether they are used at
  // all.
  const bool path_accepted = analysis::AcceptPathTarget(targets, run.excluded, run.rules);

  // The site is read rather than the value, since completion puts the address in `value` while
  // `site` keeps the name it was made of.
  const util::ShortText& path_site = targets.PathTarget.site;
  Write("Path: ");
  if (path_site.empty()) {
    Write("none in the headers");
  } else {
    WriteOutside(path_site.view());
    if (targets.PathFromMessageId) Write(" (from the Message-ID)");
    if (!path_accepted) {
      Write(" -> ");
      Write(Refusal(targets.PathTarget));
    } else {
      ShowAddress(analysis::Reads(targets.PathTarget).view(),
                  AddressSourceText(targets.PathTarget.source));
      // The address is shown even for a kind that is left out, but only a chosen kind's address
      // enters `made`, which stands for complaints the run would send.
      if (switches.chosen[analysis::kPathKind]) {
        made.push_back(analysis::Reads(targets.PathTarget));
      } else {
        WriteLeftOut(run);
      }
    }
  }
  End();

  const bool may_share = analysis::SitesMayShareAnAddress(run.rules);
  for (ComplaintKind kind : analysis::kExtraKinds) {
    const analysis::KindRow& row = analysis::kKinds[kind];
    const util::ShortText& site = (targets.*row.target).site;
    Write(row.name);
    Write(": ");
    // The scanned flag is asked here, the working copy's further down. A kind on in the first and
    // off in the second was given by the headers and switched off since, which is what the "same
    // site as an earlier kind" line reports.
    if (site.empty() || !(scanned.*row.enabled)) {
      Write(kind == analysis::kMessageIdKind && targets.PathFromMessageId ? "taken as the Path site"
                                                                          : "none in the headers");
      End();
      continue;
    }
    WriteOutside(site.view());
    Write(" -> ");
    // The first test that applies gives the only reason printed. Acceptance comes last because it
    // completes the target in place, which a kind ruled out earlier must not go through.
    if (!path_accepted) {
      Write("not used: the copy has no usable Path site");
    } else if (!switches.On[kind]) {
      Write(kind == analysis::kPostingHostKind ? "not used: no \"NNTP-Posting-Host\" line"
                                               : "not used: switched off by the settings");
    } else if (!switches.chosen[kind]) {
      Write("not used: ");
      Write(LeftOutReason(run));
    } else if (!(targets.*row.enabled)) {
      Write("not used: the same site as an earlier kind");
    } else if (!analysis::AcceptExtraTarget(targets, switches, kind, true, run.excluded,
                                            run.rules)) {
      Write(Refusal(targets.*row.target));
    } else {
      const util::ShortText address = analysis::Reads(targets.*row.target);
      WriteOutside(address.view());
      Write(" (");
      Write(AddressSourceText((targets.*row.target).source));
      Write(")");
      bool used = false;
      for (const util::ShortText& earlier : made) used = used || earlier == address;
      if (used && may_share) {
        Write(kAlreadyUsed);
      } else {
        made.push_back(address);
      }
    }
    End();
  }
  return made;
}

void ShowOrigin(RunContext& run, const analysis::OriginWalk& walk,
                const analysis::ComplaintTargets& scanned,
                const std::vector<util::ShortText>& made) {
  Write("Origin: ");
  // Without the setting nothing is said of an origin, even though the Received lines above may
  // have marked one.
  if (!run.settings.Mail.MailOrigin) {
    Write("not looked for (no \"Mail origin\" line)");
    End();
    return;
  }
  if (!walk.origin_found) {
    Write("none found");
    End();
    return;
  }
  const analysis::ReceivedHop& origin = walk.origin;
  Write(analysis::FormatIpAddress(origin.address).view());
  if (!origin.reverse_name.empty()) {
    Write(" (");
    WriteOutside(origin.reverse_name.view());
    Write(")");
  }
  // Selection writes into the target, so it gets a fresh copy. A failed selection leaves its cause
  // there: the stage tells a missing contact from a refused name, and the branches below depend on
  // that.
  analysis::ComplaintTargets targets = scanned;
  if (analysis::SelectOriginTarget(targets, origin, run.excluded, run.rules)) {
    ShowAddress(analysis::Reads(targets.OriginTarget).view(),
                analysis::OriginContactSource(run.rules, origin));
    if (!run.kind_switches.chosen[analysis::kOriginKind]) {
      WriteLeftOut(run);
    } else {
      // The repeat is only noted; the origin's address is not added to `made`, as no later step
      // reads the list.
      for (const util::ShortText& earlier : made) {
        if (earlier == analysis::Reads(targets.OriginTarget)) {
          Write(kAlreadyUsed);
          break;
        }
      }
    }
  } else if (targets.OriginTarget.stage == analysis::TargetStage::kNoContact) {
    Write(" -> ");
    WriteOutside(analysis::Reads(targets.OriginTarget).view());
    if (analysis::IsPrivateNetworkAddress(origin.address)) {
      Write(" (a private address: a relay of yours that \"Trusted relays: \" leaves out)");
    }
  } else {
    // The address or the reverse name was refused; the target names which.
    Write(" -> ");
    WriteOutside(analysis::Reads(targets.OriginTarget).view());
    Write(" ");
    Write(Refusal(targets.OriginTarget));
  }
  End();
}

// The addresses the body advertises, as --urls lists them, and the sites
// the run would complain of with their contacts. False when the file
// could not be read.
bool ShowAdvertised(RunContext& run, const std::string& path) {
  analysis::LinkList links;
  int err = analysis::ReadFileLinks(path, links);
  // The links are printed before `err` is looked at, so whatever was collected ahead of a read
  // error is still shown.
  for (const analysis::FoundLink& link : links.links) {
    Write("Link: ");
    WriteOutside(link.text);
    // Why an address that is no link never becomes a site.
    if (!link.mail && link.role == analysis::LinkRole::kMention) {
      Write(" (named, not linked: no site)");
    } else if (!link.mail && link.role == analysis::LinkRole::kSource) {
      Write(" (a picture or frame: no site)");
    }
    End();
  }
  if (err != 0) {
    CannotRead(path, err);
    return false;
  }
  const settings::MailSettings& mail = run.settings.Mail;
  // From here on the file counts as read: sites that are switched off, left out or not found are
  // explained in the output and still return true.
  if (!mail.AdvertisedSites) {
    Write("Sites: not chosen (no \"Advertised sites\" line)");
    End();
    return true;
  }
  if (!run.kind_switches.chosen[analysis::kSiteKind]) {
    Write("Sites: not used: ");
    Write(LeftOutReason(run));
    End();
    return true;
  }
  input::SpamCopyRef source;
  source.path = path;
  // The choice draws on the domain facts kept in `run`, so the lookups have to be over by now.
  std::vector<WalkSite> sites = ChooseWalkSites(run, source);
  if (sites.empty()) {
    Write("Sites: none");
    End();
  }
  for (const WalkSite& walk : sites) {
    const analysis::AdvertisedSite& site = walk.site;
    analysis::SiteContact hosting = analysis::HostingContact(run.rules, site);
    Write("Site: ");
    WriteOutside(analysis::SiteLabel(site, hosting));
    Write(" ");
    WriteOutside(site.url);
    End();
    // A real organisation's site: what it would have had, each line saying so.
    const std::string_view ending = walk.not_reported != nullptr ? " (not reported)" : "";
    // A numeric site has no domain, and with lookups off there are no registrations to tell of, so
    // the line is dropped rather than shown as unknown.
    if (mail.LookUpContacts && !site.numeric) {
      Write("  domain: ");
      const lookup::DomainFacts* facts = DomainFactsOf(run, site.name);
      if (facts == nullptr) {
        Write("no registration known");
      } else {
        WriteOutside(RegistrationText(*facts));
      }
      Write(ending);
      End();
    }
    // Shared by the hosting and registrar lines. An empty address means no contact, and its source
    // is empty as well, so the site's name is written in place of both; the ending follows in
    // either case.
    auto show_contact = [&site, ending](std::string_view label,
                                        const analysis::SiteContact& contact) {
      Write(label);
      if (contact.address.empty()) {
        Write("No contact for ");
        WriteOutside(site.name);
      } else {
        WriteOutside(contact.address);
        Write(" (");
        Write(contact.source);
        Write(")");
      }
      Write(ending);
      End();
    };
    show_contact("  hosting: ", hosting);
    if (mail.ReportRegistrars && !site.numeric) {
      show_contact("  registrar: ", analysis::RegistrarContact(run.rules, site));
    }
  }
  return true;
}

// False when the file could not be read.
bool ExplainFile(RunContext& run, const std::string& path) {
  // Held on the heap: the reader's buffer is too large for the stack.
  auto reader = std::make_unique<util::TextReader>();
  input::SpamCopyRef source;
  source.path = path;
  int err = 0;
  if (!OpenSpamCopy(*reader, source, err)) {
    CannotRead(path, err);
    return false;
  }
  auto headers = std::make_unique<analysis::HeaderSet>();
  auto targets = std::make_unique<analysis::ComplaintTargets>();
  analysis::OriginWalk walk;
  int received = 0;
  // The callback below holds `walk` and `received` by reference, so both must outlive the scan,
  // and neither is complete until it returns.
  analysis::MailEvidence evidence;
  // Without relays the evidence hands over every field; the walk is fed
  // here, field by field, as it is shown.
  evidence.on_received = [&run, &walk, &received](std::string_view value) {
    ShowReceived(run, walk, ++received, value);
  };
  // The Received lines are written from inside this call. The steps after it need its results: the
  // targets for the header sites and the finished walk for the origin.
  analysis::ScanCopyHeaders(*reader, *headers, *targets, &evidence,
                            run.settings.Mail.ForwardWholeCopy);
  util::CloseTextFile(*reader);
  if (received == 0) {
    Write("Received: none");
    End();
  }
  std::vector<util::ShortText> made = ShowHeaderSites(run, *targets);
  ShowOrigin(run, walk, *targets, made);
  // The body is read by path in a second opening, so a file that passed the first one can still
  // fail here.
  return ShowAdvertised(run, path);
}

}  // namespace

bool WantsExplainMode(int argc, char** argv) {
  // Only the first argument selects the mode; "--explain" in a later place does not.
  return argc >= 2 && std::string_view(argv[1]) == "--explain";
}

void RunExplainMode(int argc, char** argv) {
  // Called ahead of any output, so that it covers the usage text too.
  platform::ReportConsoleLossAsFailure();
  if (argc < 3) {
    Write("usage: tolva --explain FILE...");
    End();
    platform::Exit(1);
  }
  // Held on the heap: its buffers are too large for the stack.
  auto context = std::make_unique<RunContext>();
  RunContext& run = *context;
  // The settings come first, since the lookups and the screening of every file read them from
  // `run`.
  ReadSettingsAsRun(run);
  // A site's age is told against the run's date, as a run tells it.
  run.start_day = util::TodayNumber();
  // The origin's contact source is told with or without lookups.
  run.rules.looked_up = &run.looked_up;
  std::vector<std::string> paths(argv + 2, argv + argc);
  // All files are gathered in one call, so a question they share is asked once. With lookups off
  // it returns before it points the rules at anything, which is why run.rules.looked_up is set
  // above.
  LookUpContactsOf(run, paths);
  const bool several = paths.size() > 1;
  int exit_code = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    // Two files give "==> a <==", its report, an empty line and "==> b <=="; a single file gets no
    // heading.
    if (several) {
      if (i > 0) End();
      Write("==> ");
      WriteOutside(paths[i]);
      Write(" <==");
      End();
    }
    // An unreadable file does not stop the others, and a later success does not clear the code: if
    // the first of three fails, the other two are still shown and the exit code is 1.
    if (!ExplainFile(run, paths[i])) exit_code = 1;
  }
  platform::Exit(exit_code);
}

}  // namespace app
