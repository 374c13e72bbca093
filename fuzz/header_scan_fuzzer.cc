// The header scanner and the address selection on a spam copy made of the
// input bytes: scan the header block, settle every kind's target as a run
// without review does, form the address lines and read the body to its end.
// Besides crashes it checks that only plain host names become addresses.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/address_selection.h"
#include "analysis/excluded_names.h"
#include "analysis/header_scanner.h"
#include "analysis/header_set.h"
#include "fuzz_support.h"
#include "output/complaint_files.h"
#include "settings/settings.h"
#include "util/text_file_reader.h"

namespace {

using analysis::ComplaintKind;
using analysis::g_targets;

util::TextReader g_copy;
fuzzsupport::MemoryFile g_file;

bool IsHostByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// An accepted, completed derived target: "postmaster@" and a lower-case host
// name of at least five characters with a dot, within the kind's length.
void CheckAddress(ComplaintKind kind) {
  const util::ShortText& target = analysis::TargetOf(kind);
  std::string_view text = target.view();
  FUZZ_CHECK(target.size() <= analysis::TargetLength(kind), std::string(text));
  FUZZ_CHECK(text.starts_with("postmaster@"), std::string(text));
  std::string_view site = text.substr(11);
  if (kind != analysis::kMessageIdKind) {
    // The MessageId address may have lost the end of a long site.
    FUZZ_CHECK(site.size() >= 5, std::string(text));
    FUZZ_CHECK(site.find('.') != std::string_view::npos, std::string(text));
  }
  for (char c : site) FUZZ_CHECK(IsHostByte(c), std::string(text));
}

void CheckAddressLine(ComplaintKind kind, bool use_mail) {
  std::string_view line = analysis::TargetOf(kind).view();
  FUZZ_CHECK(line.starts_with(use_mail ? "mail postmaster@" : "To: postmaster@"),
             std::string(line));
}

bool Wanted(ComplaintKind kind) {
  switch (kind) {
    case analysis::kSenderKind:
      return g_targets.SenderTargetEnabled;
    case analysis::kPostingHostKind:
      return g_targets.PostingHostTargetEnabled && settings::g_settings.UsePostingHost;
    case analysis::kMessageIdKind:
      return g_targets.MessageIdTargetEnabled;
    default:
      return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::MakeScratchDir();
  g_file = fuzzsupport::MakeMemoryFile("copy");
  // A short list, so the screening reads a real BADNAME.
  const std::string list = "relay.example.net\r\nexample.com\r\n\r\nposting.example.org\r\n";
  fuzzsupport::WriteFile(fuzzsupport::ScratchPath("BADNAME"),
                         reinterpret_cast<const uint8_t*>(list.data()), list.size());
  fuzzsupport::InScratchDir inside;
  analysis::OpenExcludedNames();
  settings::g_settings.OutputDir = "out/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Fill(g_file, data, size);
  fuzzsupport::InScratchDir inside;  // BADNAME is looked for in the current directory
  settings::Settings& s = settings::g_settings;
  s.UsePostingHost = true;  // a refused posting host clears it for the run
  s.UseMail = size > 0 && (data[0] & 1) != 0;

  analysis::g_headers = analysis::HeaderSet();
  g_targets = analysis::ComplaintTargets();
  util::OpenTextFile(g_copy, g_file.path);
  analysis::ScanHeaders(g_copy);

  FUZZ_CHECK(g_targets.MessageIdTarget.size() <= analysis::kMessageIdTargetLength, "");
  for (char c : g_targets.PathTarget.view()) FUZZ_CHECK(c < 'A' || c > 'Z', "PathTarget case");

  if (analysis::SettlePathTarget()) {
    CheckAddress(analysis::kPathKind);
    output::MakeAddressLine(analysis::kPathKind);
    CheckAddressLine(analysis::kPathKind, s.UseMail);
    for (ComplaintKind kind :
         {analysis::kSenderKind, analysis::kPostingHostKind, analysis::kMessageIdKind}) {
      if (!Wanted(kind)) continue;
      if (!analysis::SettleExtraTarget(kind, true)) {
        FUZZ_CHECK(!Wanted(kind), "a refused kind is still wanted");
        continue;
      }
      CheckAddress(kind);
      output::MakeAddressLine(kind);
      CheckAddressLine(kind, s.UseMail);
    }
  }

  util::ShortText line;
  while (!util::AtEnd(g_copy)) util::ReadTextLine(g_copy, line);
  util::ReadTextLine(g_copy, line);
  FUZZ_CHECK(line.empty(), "a line read at the end is not empty");
  util::CloseTextFile(g_copy);
  return 0;
}
