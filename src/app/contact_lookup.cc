#include "app/contact_lookup.h"

#include <memory>
#include <string>
#include <vector>

#include "analysis/header_scanner.h"
#include "input/mailbox.h"
#include "lookup/cache_file.h"
#include "lookup/resolver.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "util/calendar.h"
#include "util/text_file_reader.h"

namespace app {
namespace {

constexpr char kUserAgent[] = "tolva/0.20";

// Seconds since 1970 (UTC) by the run's clock, which tests fix.
int64_t ClockSeconds() {
  platform::ClockReading now = platform::ReadClock();
  int64_t days = util::DayNumber(now.year, now.month, now.day) - util::DayNumber(1970, 1, 1);
  return days * 86400 + now.hour * 3600 + now.minute * 60 + now.second - now.utc_offset_minutes * 60;
}

// The same copies the walk reads, in its order; only their header blocks.
struct OriginGathering {
  RunContext& run;
  std::vector<analysis::IpAddress> origins;
  std::unique_ptr<util::TextReader> reader{new util::TextReader};
  std::unique_ptr<analysis::HeaderSet> headers{new analysis::HeaderSet};
  std::unique_ptr<analysis::ComplaintTargets> targets{new analysis::ComplaintTargets};
};

void GatherOrigin(OriginGathering& gathering, const input::SpamCopyRef& source) {
  RunContext& run = gathering.run;
  util::TextReader& reader = *gathering.reader;
  int own_fd = -1;
  if (source.fd >= 0) {
    util::OpenTextRangeOf(reader, source.fd, source.path, source.begin, source.end);
  } else if (source.begin == 0 && source.end < 0) {
    // One open per copy: a file that cannot be read (the walk reports it)
    // is passed over without trying it a second time.
    int err = 0;
    own_fd = platform::OpenRegularForReading(source.path, err);
    if (own_fd < 0) return;
    util::OpenTextRangeOf(reader, own_fd, source.path, 0, -1);
  } else {
    util::OpenTextRange(reader, source.path, source.begin, source.end);
  }
  analysis::MailEvidence evidence;
  evidence.relays = &run.relays;
  // Read as the walk reads it, so the origin is the one the walk finds.
  if (run.settings.Mail.ForwardWholeCopy) {
    analysis::ScanHeadersWhole(reader, *gathering.headers, *gathering.targets, &evidence);
  } else {
    analysis::ScanHeaders(reader, *gathering.headers, *gathering.targets, &evidence);
  }
  util::CloseTextFile(reader);
  if (own_fd >= 0) platform::CloseFile(own_fd);
  if (!evidence.walk.origin_found) return;
  const analysis::ReceivedHop& origin = evidence.walk.origin;
  // The user's table answers these without asking anyone.
  if (run.rules.contacts != nullptr &&
      (!analysis::AbuseContactForAddress(*run.rules.contacts, origin.address).empty() ||
       (!origin.reverse_name.empty() &&
        !analysis::AbuseContactForName(*run.rules.contacts, origin.reverse_name.view()).empty()))) {
    return;
  }
  gathering.origins.push_back(origin.address);
}

void GatherOrigins(OriginGathering& gathering) {
  const settings::Settings& s = gathering.run.settings;
  if (!s.SpamCopyDir.empty() || s.Mail.Mailboxes.empty()) {
    input::SpamCopyRef source;
    for (const std::string& name : platform::ListFiles(s.SpamCopyDir.view())) {
      source.path.assign(s.SpamCopyDir.view());
      source.path += name;
      GatherOrigin(gathering, source);
    }
  }
  for (const std::string& path : s.Mail.Mailboxes) {
    input::MailboxReader mailbox;
    std::string reason;
    if (!input::OpenMailbox(mailbox, path, reason)) continue;  // the walk reports it
    input::SpamCopyRef source;
    while (input::NextSpamCopy(mailbox, source)) GatherOrigin(gathering, source);
    input::CloseMailbox(mailbox);
  }
}

}  // namespace

void LookUpOriginContacts(RunContext& run) {
  const settings::Settings& s = run.settings;
  if (!s.Mail.LookUpContacts || !s.Mail.MailOrigin) return;
  OriginGathering gathering{run, {}};
  GatherOrigins(gathering);
  if (gathering.origins.empty()) return;

  lookup::Context context;
  if (!s.Mail.RdapBootstrap.empty()) context.options.bootstrap = s.Mail.RdapBootstrap;
  context.options.zone = s.Mail.AbuseZone;
  context.options.net.dns_server = s.Mail.DnsServer;
  context.options.net.user_agent = kUserAgent;
  context.now = ClockSeconds();
  context.show_sources = run.interactive_mode;  // only the review shows them
  context.allowed = [&run](std::string_view address) { return !analysis::IsExcludedName(run.excluded, address); };
  std::string cache_file = s.Mail.LookupCacheFile.empty() ? std::string(s.ProgramDir.view()) + "tolva.cache"
                                                          : s.Mail.LookupCacheFile;
  lookup::LoadCacheFor(cache_file, gathering.origins, context.cache, context.now);

  std::vector<lookup::Query> queries;
  for (const analysis::IpAddress& address : gathering.origins) queries.push_back(lookup::AddressQuery(address));
  std::vector<lookup::Result> results = lookup::Resolve(queries, context);
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i].contact.empty()) continue;
    run.looked_up.push_back({gathering.origins[i], results[i].contact, results[i].source});
  }
  run.rules.looked_up = &run.looked_up;
  if (context.off) {
    platform::ConsoleWrite("Contact lookups off: " + context.off_reason + ".");
    platform::ConsoleLineEnd();
  }
  // A cache that cannot be written costs only the next run's time.
  lookup::SaveCache(cache_file, context.cache, context.now);
}

}  // namespace app
