// The activity log: one dated record per complaint made or turned down.
#pragma once

#include "analysis/header_set.h"

namespace output {

void OpenActivityLog();
void WriteLogRecord(analysis::ComplaintKind kind);
void CloseActivityLog();

}  // namespace output
