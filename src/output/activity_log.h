// The activity log: one dated record per complaint made or turned down,
// appended across runs. All three do nothing without a "Log file: " line.
#pragma once

#include "analysis/header_set.h"

namespace output {

// Appends to an existing log (dropping an end-of-file mark) or creates it; an
// empty name writes the records to standard output.
void OpenActivityLog();
// The record of `kind` for the current spam copy, from the targets and header
// lines as they stand now.
void WriteLogRecord(analysis::ComplaintKind kind);
void CloseActivityLog();

}  // namespace output
