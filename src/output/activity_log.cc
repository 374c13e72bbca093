#include "output/activity_log.h"

namespace output {

void OpenActivityLog() {}
void WriteLogRecord(analysis::ComplaintKind) {}
void CloseActivityLog() {}

}  // namespace output
