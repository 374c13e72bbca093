#include "app/spam_copy.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "analysis/address_selection.h"
#include "analysis/header_scanner.h"
#include "analysis/site_contacts.h"
#include "app/copy_walk.h"
#include "app/site_choice.h"
#include "app/site_standing.h"
#include "output/activity_log.h"
#include "output/arf_complaint_writer.h"
#include "output/complaint_files.h"
#include "output/plain_complaint_writer.h"
#include "output/review.h"
#include "platform/console.h"
#include "util/text_file_reader.h"
#include "util/text_helpers.h"

namespace app {
namespace {

using analysis::ComplaintKind;

bool Wanted(const RunContext& run, const CopyState& copy, ComplaintKind kind) {
  return analysis::KindWanted(copy.targets, run.kind_switches, kind);
}

// Starts `complaint` (its target an address) under the next complaint name;
// the target becomes its address line, in the kind's own target too, where
// the log's records compare it with the others.
void StartComplaint(RunContext& run, CopyState& copy, output::ComplaintRecord complaint) {
  const settings::Settings& s = run.settings;
  if (!s.Mail.SendCommand.empty()) {
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(copy.evidence.header_digest));
    run.made_complaints.push_back(
        {std::string(run.next_complaint_name.view()), digest, copy.index});
  }
  complaint.path = s.OutputDir.view();
  complaint.path += run.next_complaint_name.view();
  run.next_complaint_name = output::NextComplaintName(run.next_complaint_name);
  analysis::MakeAddressLine(complaint.target, s.UseMail);
  if (complaint.kind != analysis::kSiteKind) {
    analysis::TargetOf(copy.targets, complaint.kind) = complaint.target;
  }
  copy.writer->Start(copy.complaints.emplace_back(std::move(complaint)));
}

// The complaint of a kind whose target is the copy's own: a header kind's
// or the origin's.
output::ComplaintRecord KindComplaint(const CopyState& copy, ComplaintKind kind) {
  output::ComplaintRecord complaint;
  complaint.kind = kind;
  complaint.target = analysis::TargetOf(copy.targets, kind);
  complaint.site = analysis::TargetOf(copy.targets, kind).site.view();
  const bool from_message_id = kind == analysis::kPathKind && copy.targets.PathFromMessageId;
  complaint.site_header =
      analysis::kKinds[from_message_id ? analysis::kMessageIdKind : kind].site_header;
  return complaint;
}

bool Made(const CopyState& copy, ComplaintKind kind) {
  for (const output::ComplaintRecord& made : copy.complaints) {
    if (made.kind == kind) return true;
  }
  return false;
}

std::unique_ptr<output::ComplaintWriter> MakeWriter(RunContext& run, CopyState& copy) {
  if (run.settings.Mail.ReportArf) {
    return std::make_unique<output::ArfComplaintWriter>(
        run.arf_session, run.settings, run.random_names, copy.source, copy.evidence);
  }
  return std::make_unique<output::PlainComplaintWriter>(
      run.settings, copy.headers,
      [&copy](util::TextReader& reader) { OpenSpamCopyOrStop(reader, copy.source); },
      copy.header_reader);
}

void WriteLogRecord(RunContext& run, const CopyState& copy, ComplaintKind kind) {
  output::WriteLogRecord(run.log, run.start_day, kind, copy.headers, copy.targets,
                         Made(copy, kind));
}

// The address line a kind's complaint would get, whatever its kind's limit.
util::ShortText AddressLineOf(const RunContext& run, const analysis::Target& target) {
  util::ShortText line(analysis::AddressLinePrefix(run.settings.UseMail));
  line += target.value;
  return line;
}

// Whether a complaint of the copy already goes to `target` (completed):
// abuse contacts, abuse@ registrable domains and a network hosting several
// sites can give two sites one address.
bool AddressAlreadyUsed(const RunContext& run, const CopyState& copy,
                        const analysis::Target& target) {
  const util::ShortText line = AddressLineOf(run, target);
  for (const output::ComplaintRecord& made : copy.complaints) {
    if (analysis::Reads(made.target) == line) return true;
  }
  return false;
}

output::ReviewedCopy Reviewed(const RunContext& run, const CopyState& copy) {
  return {copy.headers, run.settings.Mail.AnyKeyGiven, copy.evidence.message_id.view()};
}

// The Origin complaint of a copy whose walk found the origin: screened,
// reviewed, and not made when a complaint of the copy already goes to the
// same address.
void ReportOrigin(RunContext& run, CopyState& copy, bool show_summary) {
  analysis::ComplaintTargets& targets = copy.targets;
  const analysis::ReceivedHop& origin = copy.evidence.walk.origin;
  bool accepted = analysis::SelectOriginTarget(targets, origin, run.excluded, run.rules);
  // Where the address came from; empty when the user typed it, or when not
  // said (no lookups).
  std::string contact_source = analysis::OriginContactSource(run.rules, origin);
  if (analysis::IsPrivateNetworkAddress(origin.address)) {
    RunContext::PrivateOrigins& seen = run.private_origins;
    if (seen.copies++ == 0) {
      seen.first_address = analysis::FormatIpAddress(origin.address).view();
      seen.first_file = copy.source.path;
    }
  }
  if (run.interactive_mode) {
    const bool had_contact = targets.OriginTarget.stage != analysis::TargetStage::kNoContact;
    const util::ShortText found = analysis::Reads(targets.OriginTarget);
    output::ReviewOrigin(Reviewed(run, copy), targets, origin, copy.evidence.walk.origin_field,
                         show_summary, contact_source);
    if (analysis::Reads(targets.OriginTarget) != found) contact_source.clear();
    // Declined: no complaint and no record of one.
    if (analysis::Declined(targets, analysis::kOriginKind)) return;
    // An address typed for an origin without a contact is the user's own.
    if (!had_contact && targets.OriginTarget.stage != analysis::TargetStage::kNoContact) {
      accepted = true;
    }
    // A confirmed or typed address is the user's own: the classic rules.
    accepted = accepted && analysis::AcceptExtraTarget(targets, run.kind_switches,
                                                       analysis::kOriginKind, false, run.excluded);
  }
  if (accepted) {
    if (AddressAlreadyUsed(run, copy, targets.OriginTarget)) return;
    output::ComplaintRecord complaint = KindComplaint(copy, analysis::kOriginKind);
    complaint.site = origin.reverse_name.view();
    complaint.contact_source = std::move(contact_source);
    StartComplaint(run, copy, std::move(complaint));
  }
  WriteLogRecord(run, copy, analysis::kOriginKind);
}

// How the review names a site: "DOMAIN (HOST ADDRESS)", the registrar's
// "DOMAIN (registrar)", or a numeric host alone.
std::string ReviewedSite(const analysis::AdvertisedSite& site, const analysis::SiteContact& contact,
                         bool registrar) {
  if (registrar && !site.numeric) return site.name + " (registrar)";
  return analysis::SiteLabel(site, contact);
}

// One Site complaint of a copy, to `contact` (empty: nobody known). A site
// with nobody to complain to gets a record saying so; the same address is
// never sent two complaints for one copy. True when a dialogue was shown.
bool ReportSite(RunContext& run, CopyState& copy, int& next_site,
                const analysis::AdvertisedSite& site, const analysis::SiteContact& contact,
                bool registrar, bool show_summary, std::string_view url, bool show_site) {
  output::ComplaintRecord complaint;
  complaint.kind = analysis::kSiteKind;
  analysis::SetAddress(complaint.target, contact.address);
  complaint.site = site.name;
  complaint.url = site.url;
  complaint.site_header = analysis::kKinds[analysis::kSiteKind].site_header;
  complaint.registrar = registrar;
  bool dialogue = false;
  std::string_view source = contact.source;
  if (run.interactive_mode) {
    dialogue = true;
    if (!output::ReviewSite(Reviewed(run, copy), complaint.target,
                            ReviewedSite(site, contact, registrar), contact.source, show_summary,
                            url, show_site)) {
      return dialogue;  // declined: no complaint and no record of one
    }
    if (complaint.target.value.view() != contact.address) source = {};  // the user's own address
  } else if (contact.address.empty()) {
    analysis::SetNoContact(complaint.target, site.name);
    output::WriteSiteLogRecord(run.log, run.start_day, complaint, copy.headers);
    return dialogue;
  }
  if (AddressAlreadyUsed(run, copy, complaint.target)) return dialogue;
  ++next_site;
  complaint.contact_source = source;
  StartComplaint(run, copy, complaint);
  output::WriteSiteLogRecord(run.log, run.start_day, copy.complaints.back(), copy.headers);
  return dialogue;
}

// "Advertised sites": the hosting network of each site the copy advertises
// and, with "Report registrars", the registrar of its name. True when a
// dialogue was shown.
// The record of a real organisation's site that gets no complaint:
// "Not reported: DOMAIN (registered DATE through REGISTRAR)" in the place
// of an address. It takes no place among the copy's complaints.
void LogNotReported(RunContext& run, const CopyState& copy, const analysis::AdvertisedSite& site,
                    const std::string& line) {
  output::ComplaintRecord complaint;
  complaint.kind = analysis::kSiteKind;
  analysis::SetNotReported(complaint.target, line);
  complaint.site = site.name;
  complaint.url = site.url;
  output::WriteSiteLogRecord(run.log, run.start_day, complaint, copy.headers);
}

// "Advertised sites": the hosting network of each site the copy advertises
// and, with "Report registrars", the registrar of its name; a real
// organisation's site (long registered, or through a brand-protection
// registrar) gets neither, unless the review is told to report it. True
// when a dialogue was shown.
bool ReportSites(RunContext& run, CopyState& copy, bool show_summary) {
  const bool registrars = run.settings.Mail.ReportRegistrars;
  const bool interactive = run.interactive_mode;
  bool dialogue = false;
  int next_site = 0;
  const std::vector<WalkSite> sites = ChooseWalkSites(run, copy.source);
  // Two complaints at most for each chosen site still to come: a real
  // organisation's site is offered only while they keep their places.
  int chosen_ahead = static_cast<int>(std::count_if(
      sites.begin(), sites.end(), [](const WalkSite& w) { return w.not_reported == nullptr; }));
  for (const WalkSite& walk : sites) {
    const analysis::AdvertisedSite& site = walk.site;
    if (walk.not_reported == nullptr) --chosen_ahead;
    analysis::SiteContact hosting = analysis::HostingContact(run.rules, site);
    analysis::SiteContact registrar;
    if (registrars) registrar = analysis::RegistrarContact(run.rules, site);
    const bool to_host = !hosting.address.empty() || registrar.address.empty();
    const bool to_registrar = !registrar.address.empty();
    // A question about the whole site shows its lines; its addresses follow.
    bool asked = false;
    if (walk.not_reported != nullptr) {
      const std::string line = NotReportedLine(site.name, *walk.not_reported);
      const bool room = next_site + 2 * (chosen_ahead + 1) <= analysis::kMaxSiteComplaints;
      const bool report =
          interactive && room &&
          output::AskAboutSite(Reviewed(run, copy), analysis::SiteLabel(site, hosting), site.url,
                               line, "Report it? y/N", false, show_summary && !dialogue);
      dialogue = dialogue || (interactive && room);
      if (!report) {
        LogNotReported(run, copy, site, line);
        continue;
      }
      asked = true;
    } else if (interactive && to_host && to_registrar) {
      // One answer for both: a site that is no spammer's gets neither.
      const bool report =
          output::AskAboutSite(Reviewed(run, copy), analysis::SiteLabel(site, hosting), site.url,
                               {}, "Report " + site.name + " to its host and registrar? Y/n", true,
                               show_summary && !dialogue);
      dialogue = true;
      if (!report) continue;  // declined: no complaint and no record of one
      asked = true;
    }
    if (to_host) {
      dialogue = ReportSite(run, copy, next_site, site, hosting, false, show_summary && !dialogue,
                            site.url, !asked) ||
                 dialogue;
    }
    if (to_registrar) {
      dialogue = ReportSite(run, copy, next_site, site, registrar, true, show_summary && !dialogue,
                            to_host ? std::string_view() : std::string_view(site.url),
                            !asked || to_host) ||
                 dialogue;
    }
  }
  return dialogue;
}

}  // namespace

void ProcessSpamCopy(RunContext& run, const input::SpamCopyRef& source, int index) {
  // The buffers of a copy's readers are too large for the stack; made
  // without value-initialisation, which would clear them at every copy.
  std::unique_ptr<util::TextReader> reader(new util::TextReader);
  std::unique_ptr<CopyState> state(new CopyState);
  util::TextReader& file = *reader;
  CopyState& copy = *state;
  const settings::Settings& s = run.settings;
  const bool interactive = run.interactive_mode;

  OpenSpamCopyOrStop(file, source);
  copy.source = source;
  copy.index = index;
  copy.writer = MakeWriter(run, copy);
  // The Received chain is read for the origin, a report's fields and the
  // digest that tells a complaint sent in an earlier run.
  analysis::MailEvidence* evidence = nullptr;
  if (s.Mail.MailOrigin || s.Mail.ReportArf || !s.Mail.SendCommand.empty() ||
      (interactive && s.Mail.AnyKeyGiven)) {
    evidence = &copy.evidence;
  }
  if (s.Mail.MailOrigin) copy.evidence.relays = &run.relays;
  analysis::ScanCopyHeaders(file, copy.headers, copy.targets, evidence, s.Mail.ForwardWholeCopy);
  bool dialogue = false;
  const bool path_accepted = analysis::AcceptPathTarget(copy.targets, run.excluded, run.rules);
  // "Complaint kinds: " without Path: the copy still needs its Path site
  // for the other header kinds, it just gets no complaint of its own.
  bool path_made = path_accepted && run.kind_switches.chosen[analysis::kPathKind];
  if (path_accepted) {
    if (interactive && path_made) {
      output::ReviewPathTarget(Reviewed(run, copy), copy.targets);
      // Declined: the other kinds of the copy still go on.
      path_made = !analysis::Declined(copy.targets, analysis::kPathKind);
    }
    if (path_made) StartComplaint(run, copy, KindComplaint(copy, analysis::kPathKind));
    if (interactive) {
      output::ReviewExtraTargets(Reviewed(run, copy), copy.targets, run.kind_switches);
      dialogue = true;
    }
    for (ComplaintKind kind : analysis::kExtraKinds) {
      if (!Wanted(run, copy, kind)) continue;
      // In interactive mode every remaining target was typed by the user.
      if (analysis::AcceptExtraTarget(copy.targets, run.kind_switches, kind, !interactive,
                                      run.excluded, run.rules)) {
        // Like a site named twice, an address reached twice gets one
        // complaint, and no record.
        if (analysis::SitesMayShareAnAddress(run.rules) &&
            AddressAlreadyUsed(run, copy, analysis::TargetOf(copy.targets, kind))) {
          copy.targets.*analysis::kKinds[kind].enabled = false;
          continue;
        }
        StartComplaint(run, copy, KindComplaint(copy, kind));
      }
      WriteLogRecord(run, copy, kind);
    }
  }
  // The origin does not depend on the Path rule: mail spam often has no
  // usable Path or Message-ID site.
  if (evidence != nullptr && evidence->walk.origin_found &&
      run.kind_switches.chosen[analysis::kOriginKind]) {
    ReportOrigin(run, copy, !dialogue);
    dialogue = dialogue || interactive;
  }
  if (analysis::KindWanted(copy.targets, run.kind_switches, analysis::kSiteKind)) {
    dialogue = ReportSites(run, copy, !dialogue) || dialogue;
  }
  if (dialogue) TakeProgressAnchorBelowDialogue(run.anchor);

  if (!copy.complaints.empty()) {
    copy.writer->ForwardBody(file);
    if (path_made) WriteLogRecord(run, copy, analysis::kPathKind);
    copy.writer->Finish();
    run.counters.MessagesCreated += static_cast<int>(copy.complaints.size());
  }
  util::CloseTextFile(file);
  output::SettleLogRecords(run.log);
  ++run.counters.ArticlesReported;
}

void TellPrivateOrigins(const RunContext& run) {
  const RunContext::PrivateOrigins& seen = run.private_origins;
  if (seen.copies == 0) return;
  if (!platform::ConsoleAtLineStart()) platform::ConsoleLineEnd();
  platform::ConsoleWrite("Warning: the origin of ");
  platform::ConsoleWrite(util::DecimalText(seen.copies).view());
  platform::ConsoleWrite(seen.copies == 1 ? " copy is" : " copies is");
  platform::ConsoleWrite(" a private address (first: ");
  platform::ConsoleWrite(seen.first_address);
  platform::ConsoleWrite(" in ");
  platform::ConsoleWriteVisible(seen.first_file);
  platform::ConsoleWrite("); add your own relays to \"Trusted relays: \" (tolva --relays)");
  platform::ConsoleLineEnd();
}

}  // namespace app
