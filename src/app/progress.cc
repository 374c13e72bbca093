#include "app/progress.h"

#include "app/run_state.h"
#include "platform/console.h"
#include "util/text_helpers.h"

namespace app {
namespace {

void WriteCounts(bool to_terminal) {
  platform::ConsoleWrite(util::DecimalText(g_counters.ArticlesReported).view());
  platform::ConsoleWrite(" spam articles reported.");
  if (!to_terminal) platform::ConsoleLineEnd();
}

void MoveToAnchorRow(int row) {
  if (g_anchor.Known) {
    platform::ConsoleMoveTo(g_anchor.Column, row);
  } else {
    // Rows are counted from where the anchor was taken.
    int current = platform::ConsoleRowsSinceMark() + g_anchor.LowerRow;
    platform::ConsoleMoveRelative(current - row, g_anchor.Column);
  }
}

}  // namespace

void TakeProgressAnchor() {
  int column = 1, row = 1;
  g_anchor.Known = platform::ConsoleCursor(column, row);
  if (!g_anchor.Known) {
    // Relative placement: the anchor's own row counts as row 1.
    column = 1;
    row = 1;
    platform::ConsoleMarkRow();
  }
  g_anchor.Column = column;
  g_anchor.UpperRow = row - 1;
  g_anchor.LowerRow = row;
}

void TakeProgressAnchorBelowDialogue() {
  if (!platform::ConsoleIsTerminal()) return;
  if (!platform::ConsoleAtLineStart()) platform::ConsoleLineEnd();
  // The upper text takes the cursor's row; this line end makes the row for
  // the lower one, scrolling the screen when the cursor is at its bottom.
  platform::ConsoleLineEnd();
  TakeProgressAnchor();
}

void ShowProgress() {
  if (!platform::ConsoleIsTerminal()) return;
  MoveToAnchorRow(g_anchor.UpperRow);
  platform::ConsoleClearToEndOfRow();
  WriteCounts(true);
  MoveToAnchorRow(g_anchor.LowerRow);
  // Cleared too, or the end of a longer earlier text would stay on screen.
  platform::ConsoleClearToEndOfRow();
  platform::ConsoleWrite(util::DecimalText(g_counters.MessagesCreated).view());
  platform::ConsoleWrite(" email messages created.");
  platform::ConsoleFlush();
}

void ShowFinalProgress() {
  if (platform::ConsoleIsTerminal() || g_counters.ArticlesReported == 0) return;
  WriteCounts(false);
  platform::ConsoleWrite(util::DecimalText(g_counters.MessagesCreated).view());
  platform::ConsoleWrite(" email messages created.");
}

}  // namespace app
