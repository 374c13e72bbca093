// Complaints as RFC 5965 feedback reports: one self-contained mail file per
// complaint, for abuse desks that read reports by machine.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace output {

// What every report of a run shares; the reporter is fixed for a run.
struct ArfRunText {
  std::string reporter;  // an RFC 5322 mailbox: "Pat Example <pat@example.org>"
  std::string subject;   // the configured subject text, first line of the text part
  std::vector<std::string> message_lines;
  std::string signature1;
  std::string signature2;
  std::string version;              // for "User-Agent: tolva/VERSION"
  std::vector<std::string> redact;  // the reporter's own addresses
  int64_t size_limit = 0;           // above it only the header block is attached; 0: none
};

// The spam copy, bytes [begin, end) of `path` (end -1: to its end), and the
// feedback fields its header block gave, each left out when empty.
struct ArfCopy {
  std::string path;
  int64_t begin = 0;
  int64_t end = -1;
  std::string source_ip;
  std::string original_mail_from;  // the copy's Return-Path
  std::string arrival_date;        // the date of the copy's top Received field alone
};

// One report of the copy.
struct ArfReport {
  std::string path;  // the report file, replaced when it exists
  std::string complaint_address;
  std::string reason;  // why this site gets the report
  std::string reported_domain;
  std::string reported_uri;     // an advertised site's address; empty: none
  std::string contact_source;   // where the address came from; empty: not said
  platform::ClockReading date;  // for the Date field
  std::string unique_token;     // left part of the Message-ID
};

struct ArfState;

// What a run's reports share: the buffers of the copy and of the report
// files, and the values GMime encoded for earlier reports.
struct ArfSession {
  ArfSession();
  ArfSession(const ArfSession&) = delete;
  ArfSession& operator=(const ArfSession&) = delete;
  ~ArfSession();
  std::unique_ptr<ArfState> state;
};

// Writes the copy's reports, reading the copy once for all of them. A
// failure ends the run, and the copy's half-written reports are deleted
// first.
void WriteArfReports(ArfSession& session, const ArfRunText& run, const ArfCopy& copy,
                     std::span<const ArfReport> reports);

// One report alone, with a session of its own.
struct ArfInput {
  ArfRunText run;
  ArfCopy copy;
  ArfReport report;
};
void WriteArfReport(const ArfInput& input);

}  // namespace output
