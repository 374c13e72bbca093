// The activity log: one dated record per complaint made or turned down,
// appended across runs.
#pragma once

#include <cstdint>

#include "analysis/complaint_kinds.h"
#include "analysis/header_set.h"
#include "output/complaint_record.h"
#include "settings/settings.h"
#include "util/text_file_writer.h"

namespace output {

struct ActivityLog {
  util::TextWriter writer;
  bool open = false;
};

// Appends to an existing log (dropping an end-of-file mark) or creates it; an
// empty name writes the records to standard output. Nothing without a
// "Log file: " line.
void OpenActivityLog(ActivityLog& log, const settings::Settings& settings);
// The record of `kind` for a spam copy, from its targets and header lines as
// they stand now; `made` tells whether its complaint file was made. Nothing
// when the log is not open.
void WriteLogRecord(ActivityLog& log, int32_t start_day, analysis::ComplaintKind kind,
                    const analysis::HeaderSet& headers, const analysis::ComplaintTargets& targets,
                    bool made);
// The record of a Site complaint made (its target an address line), or of
// a site nobody could be found for or that gets none (its target says so
// itself); the site ("DOMAIN URL") ends the record.
void WriteSiteLogRecord(ActivityLog& log, int32_t start_day, const ComplaintRecord& complaint,
                        const analysis::HeaderSet& headers);
// The records written so far describe finished work: they may reach the
// file from now on, also when the run fails. Records are gathered and
// written whole, many per write; the ones of an unfinished copy never reach
// the file.
void SettleLogRecords(ActivityLog& log);
// Writes the settled records and makes the log whole on disk: a run killed
// after this (even by SIGKILL) leaves them in the file.
void SyncActivityLog(ActivityLog& log);
void CloseActivityLog(ActivityLog& log);

}  // namespace output
