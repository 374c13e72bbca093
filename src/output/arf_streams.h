// GMime streams over tolva's own file access: the attached spam copy is read
// through a CopyReader, and the report is written through one buffer, both
// keeping the failing errno so that the run can name the file at fault.
#pragma once

#include <gmime/gmime.h>

#include <cstddef>

#include "output/arf_copy_reader.h"

namespace output {

inline constexpr size_t kReportBufferSize = 1 << 16;

struct ReportOutput {
  int fd = -1;
  int err = 0;  // errno of a failed write
  size_t used = 0;
  char buffer[kReportBufferSize];
};

// A read-only stream of the copy's bytes; `reader` must outlive it.
GMimeStream* NewCopyStream(CopyReader* reader);

// A write-only stream into `output`, which must outlive it; its flush writes
// the buffer out.
GMimeStream* NewReportStream(ReportOutput* output);

}  // namespace output
