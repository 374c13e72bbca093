// The texts the command-line tests write and expect, built in one place: a
// settings file, a plain complaint file and the activity log's records. A
// test keeps only its own data (its settings lines, the head of its
// complaints, the header lines a copy forwards).
#pragma once

#include <string>
#include <vector>

#include "support/complaint_text.h"
#include "support/scratch.h"

namespace testsupport {

// The date stamp of a log record under RunTolva's fixed clock, TZ unset.
inline const std::string kLogStamp = "Tue, 10 Dec 1996 14:03:07 ";

// A settings file: a test's own lines, then the lines of one case.
inline std::string Settings(const std::vector<std::string>& base,
                            const std::vector<std::string>& extra = {}) {
  return CrLf(base, extra);
}

// A plain complaint file: the address line, the head (subject, message lines
// and signatures as the settings give them), the kind's marker line ("" for
// Path, which has none), the forwarded header lines and the body between
// the Begin and End lines. A kind with a marker has a second empty line
// after the header lines.
inline std::string Complaint(const std::string& address, const std::vector<std::string>& head,
                             const std::string& marker, const std::vector<std::string>& forwarded,
                             const std::vector<std::string>& body) {
  std::vector<std::string> lines = {"To: " + address};
  lines.insert(lines.end(), head.begin(), head.end());
  if (!marker.empty()) lines.push_back(marker);
  lines.push_back(kBegin);
  lines.push_back("");
  lines.insert(lines.end(), forwarded.begin(), forwarded.end());
  lines.push_back("");
  if (!marker.empty()) lines.push_back("");
  lines.insert(lines.end(), body.begin(), body.end());
  for (const std::string& line : {std::string(), kEnd, std::string()}) lines.push_back(line);
  return CrLf(lines);
}

// One log record: the address line, "   Bad address." when `bad`, the kind
// line, and the slot lines (the header lines the record keeps, then any
// further lines of the kind).
inline std::vector<std::string> Record(const std::string& address_line, bool bad,
                                       const std::string& kind,
                                       const std::vector<std::string>& slots) {
  std::vector<std::string> lines = {"", kLogStamp, address_line};
  if (bad) lines.push_back("   Bad address.");
  lines.push_back(kind + std::string(7 - kind.size(), ' ') + "reporting spam:");
  for (const std::string& slot : slots) lines.push_back("          " + slot);
  return lines;
}

// A whole log of records, CR LF.
inline std::string Log(const std::vector<std::vector<std::string>>& records) {
  std::vector<std::string> lines;
  for (const std::vector<std::string>& record : records)
    lines.insert(lines.end(), record.begin(), record.end());
  return CrLf(lines);
}

}  // namespace testsupport
