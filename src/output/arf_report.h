// Complaints as RFC 5965 feedback reports: one self-contained mail file per
// complaint, for abuse desks that read reports by machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace output {

struct ArfInput {
  std::string reporter;           // an RFC 5322 mailbox: "Pat Example <pat@example.org>"
  std::string complaint_address;  // the report's To
  std::string subject;            // the configured subject text, first line of part 1
  std::vector<std::string> message_lines;
  std::string signature1;
  std::string signature2;
  std::string reason;  // why this site gets the report
  // Feedback fields, each left out when empty.
  std::string source_ip;
  std::string reported_domain;
  std::string original_mail_from;   // the copy's Return-Path
  std::string arrival_date;         // the date of the copy's top Received field
  std::vector<std::string> redact;  // the reporter's own addresses
  int64_t size_limit = 0;           // above it only the header block is attached; 0: none
  // The spam copy: bytes [copy_begin, copy_end) of copy_path, -1 to its end.
  std::string copy_path;
  int64_t copy_begin = 0;
  int64_t copy_end = -1;
  platform::ClockReading date;  // for the Date field
  std::string unique_token;     // left part of the Message-ID
  std::string version;          // for "User-Agent: tolva/VERSION"
};

struct ArfSkeleton;  // the library's objects of a report, reused

// The objects a run's reports share: a report is built by changing only its
// own fields and contents, since making and dropping some fifty library
// objects per report cost several times what writing it did.
struct ArfSession {
  ArfSession() = default;
  ArfSession(const ArfSession&) = delete;
  ArfSession& operator=(const ArfSession&) = delete;
  ~ArfSession();
  ArfSkeleton* skeleton = nullptr;
};

// Writes the report to `path` (replacing a file there). A failure ends the
// run, and the half-written file is deleted first.
void WriteArfReport(ArfSession& session, const ArfInput& input, std::string_view path);

// The same with a session of its own.
void WriteArfReport(const ArfInput& input, std::string_view path);

}  // namespace output
