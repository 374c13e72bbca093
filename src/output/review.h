// The interactive review of complaint addresses (/M).
#pragma once

namespace output {

// First pass: confirm or replace the completed PathTarget.
void ReviewPathTarget();

// Second pass: drop the scan's other targets and take up to three addresses
// from the user instead.
void ReviewExtraTargets();

}  // namespace output
