// "Send with: ": the run's complaint files handed to the user's mail
// submission command after the walk.
#pragma once

#include "app/run_context.h"
#include "output/send_complaints.h"

namespace app {

// Sends this run's complaint files in name order; the result's exit code is
// the run's (4 when a file was not sent, else 0). An interrupt during the
// sending ends the run here, as that signal ends a program, once the running
// command has ended and the log is closed.
output::SendResult SendRunComplaints(RunContext& run);

}  // namespace app
