// The header scanner and the address selection on a spam copy made of the
// input bytes: scan the header block, settle every kind's target as a run
// without review does, form the address lines and read the body to its end.
// Besides crashes it checks that only plain host names become addresses,
// and that no address or address line is cut short.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/address_selection.h"
#include "analysis/complaint_kinds.h"
#include "analysis/excluded_names.h"
#include "analysis/header_scanner.h"
#include "analysis/header_set.h"
#include "fuzz_support.h"
#include "util/text_file_reader.h"

namespace {

using analysis::ComplaintKind;

util::TextReader g_copy;
fuzzsupport::MemoryFile g_file;
analysis::ExcludedNames g_excluded;  // opened once, as a run does

// The records of one copy and the run-wide switches they are settled with.
struct CopyRecords {
  analysis::HeaderSet headers;
  analysis::ComplaintTargets targets;
  analysis::KindSwitches switches;
};

bool IsHostByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// An accepted, completed derived target: "postmaster@" and the screened
// site whole (never cut to another host's name), a lower-case host name of
// at least five characters with a dot, within the kind's length.
void CheckAddress(const analysis::ComplaintTargets& targets, ComplaintKind kind,
                  const util::ShortText& screened) {
  const util::ShortText target = analysis::Reads(analysis::TargetOf(targets, kind));
  std::string_view text = target.view();
  FUZZ_CHECK(target.size() <= analysis::kKinds[kind].address_limit, std::string(text));
  FUZZ_CHECK(text.starts_with("postmaster@"), std::string(text));
  std::string_view site = text.substr(11);
  FUZZ_CHECK(site == screened.view(), std::string(text));
  FUZZ_CHECK(site.size() >= 5, std::string(text));
  FUZZ_CHECK(site.find('.') != std::string_view::npos, std::string(text));
  for (char c : site) FUZZ_CHECK(IsHostByte(c), std::string(text));
}

// The address line holds the address whole.
void CheckAddressLine(const analysis::ComplaintTargets& targets, ComplaintKind kind,
                      bool use_mail, const util::ShortText& address) {
  const util::ShortText read = analysis::Reads(analysis::TargetOf(targets, kind));
  std::string_view line = read.view();
  FUZZ_CHECK(line == std::string(analysis::AddressLinePrefix(use_mail)) + std::string(address.view()),
             std::string(line));
}

bool Wanted(const CopyRecords& r, ComplaintKind kind) {
  return analysis::KindWanted(r.targets, r.switches, kind);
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
  analysis::OpenExcludedNames(g_excluded);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Fill(g_file, data, size);
  fuzzsupport::InScratchDir inside;  // BADNAME is looked for in the current directory
  // Fresh switches each time: a refused posting host clears its switch for the run.
  CopyRecords r;
  const bool use_mail = size > 0 && (data[0] & 1) != 0;
  analysis::AddressRules rules;
  rules.address_line_prefix = static_cast<int>(analysis::AddressLinePrefix(use_mail).size());

  util::OpenTextFile(g_copy, g_file.path);
  analysis::ScanHeaders(g_copy, r.headers, r.targets);

  FUZZ_CHECK(analysis::Reads(r.targets.MessageIdTarget).size() <= analysis::kMessageIdTargetLength, "");
  for (char c : r.targets.PathTarget.value.view()) FUZZ_CHECK(c < 'A' || c > 'Z', "PathTarget case");

  analysis::ComplaintTargets stripped = r.targets;
  analysis::StripNewsPrefix(stripped);
  if (analysis::AcceptPathTarget(r.targets, g_excluded, rules)) {
    CheckAddress(r.targets, analysis::kPathKind, stripped.PathTarget.value);
    const util::ShortText address = analysis::Reads(r.targets.PathTarget);
    analysis::MakeAddressLine(r.targets.PathTarget, use_mail);
    CheckAddressLine(r.targets, analysis::kPathKind, use_mail, address);
    for (ComplaintKind kind :
         {analysis::kSenderKind, analysis::kPostingHostKind, analysis::kMessageIdKind}) {
      if (!Wanted(r, kind)) continue;
      const util::ShortText screened = analysis::Reads(analysis::TargetOf(r.targets, kind));
      if (!analysis::AcceptExtraTarget(r.targets, r.switches, kind, true, g_excluded, rules)) {
        FUZZ_CHECK(!Wanted(r, kind), "a refused kind is still wanted");
        continue;
      }
      CheckAddress(r.targets, kind, screened);
      const util::ShortText address = analysis::Reads(analysis::TargetOf(r.targets, kind));
      analysis::MakeAddressLine(analysis::TargetOf(r.targets, kind), use_mail);
      CheckAddressLine(r.targets, kind, use_mail, address);
    }
  }

  util::ShortText line;
  while (!util::AtEnd(g_copy)) util::ReadTextLine(g_copy, line);
  util::ReadTextLine(g_copy, line);
  FUZZ_CHECK(line.empty(), "a line read at the end is not empty");
  util::CloseTextFile(g_copy);
  return 0;
}
