// "Send with: ": the run's complaint files handed to the user's mail
// submission command after the walk.
#pragma once

#include "app/run_context.h"

namespace app {

// Sends this run's complaint files in name order; returns the exit code the
// run ends with (4 when a file was not sent, else 0).
int SendRunComplaints(RunContext& run);

}  // namespace app
