// The two progress lines of the walk.
#pragma once

namespace app {

// Takes ProgressAnchor from the cursor.
void TakeProgressAnchor();

// Interactive mode on a terminal: the dialogue of a copy scrolls the screen,
// so the anchor is taken afresh at the cursor, with the two rows below the
// dialogue for the two texts.
void TakeProgressAnchorBelowDialogue();

// Rewrites the two progress lines at the anchor (on a terminal only).
void ShowProgress();

// Not a terminal: the final progress texts, written once after the walk.
void ShowFinalProgress();

}  // namespace app
