// The two progress lines of the walk.
#pragma once

namespace app {

// Takes ProgressAnchor from the cursor.
void TakeProgressAnchor();

// Rewrites the two progress lines at the anchor (on a terminal only).
void ShowProgress();

// Not a terminal: the final progress texts, written once after the walk.
void ShowFinalProgress();

}  // namespace app
