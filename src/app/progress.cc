#include "app/progress.h"

#include "app/run_context.h"
#include "platform/console.h"
#include "util/text_helpers.h"

namespace app {
namespace {

void WriteCounts(const RunCounters& counters, bool to_terminal) {
  platform::ConsoleWrite(util::DecimalText(counters.ArticlesReported).view());
  platform::ConsoleWrite(" spam articles reported.");
  if (!to_terminal) platform::ConsoleLineEnd();
}

void MoveToAnchorRow(const ProgressAnchor& anchor, int row) {
  if (anchor.Known) {
    platform::ConsoleMoveTo(anchor.Column, row);
  } else {
    // Rows are counted from where the anchor was taken.
    int current = platform::ConsoleRowsSinceMark() + anchor.LowerRow;
    platform::ConsoleMoveRelative(current - row, anchor.Column);
  }
}

void WriteProcessedCount(int32_t processed) {
  platform::ConsoleWrite(util::DecimalText(processed).view());
  platform::ConsoleWrite(" messages processed.");
}

}  // namespace

void TakeProgressAnchor(ProgressAnchor& anchor) {
  int column = 1, row = 1;
  anchor.Known = platform::ConsoleCursor(column, row);
  if (!anchor.Known) {
    // Relative placement: the anchor's own row counts as row 1.
    column = 1;
    row = 1;
    platform::ConsoleMarkRow();
  }
  anchor.Column = column;
  anchor.UpperRow = row - 1;
  anchor.LowerRow = row;
}

void TakeProgressAnchorBelowDialogue(ProgressAnchor& anchor) {
  if (!platform::ConsoleIsTerminal()) return;
  if (!platform::ConsoleAtLineStart()) platform::ConsoleLineEnd();
  // The upper text takes the cursor's row; this line end makes the row for
  // the lower one, scrolling the screen when the cursor is at its bottom.
  platform::ConsoleLineEnd();
  TakeProgressAnchor(anchor);
}

void ShowProgress(const ProgressAnchor& anchor, const RunCounters& counters) {
  if (!platform::ConsoleIsTerminal()) return;
  MoveToAnchorRow(anchor, anchor.UpperRow);
  platform::ConsoleClearToEndOfRow();
  WriteCounts(counters, true);
  MoveToAnchorRow(anchor, anchor.LowerRow);
  // Cleared too, or the end of a longer earlier text would stay on screen.
  platform::ConsoleClearToEndOfRow();
  platform::ConsoleWrite(util::DecimalText(counters.MessagesCreated).view());
  platform::ConsoleWrite(" email messages created.");
  platform::ConsoleFlush();
}

void ShowFinalProgress(const RunCounters& counters) {
  if (platform::ConsoleIsTerminal() || counters.ArticlesReported == 0) return;
  WriteCounts(counters, false);
  platform::ConsoleWrite(util::DecimalText(counters.MessagesCreated).view());
  platform::ConsoleWrite(" email messages created.");
}

void LookupProgress::QueriesAnswered(size_t answered, size_t total) {
  if (!platform::ConsoleIsTerminal()) return;
  // The row must be the progress line's own: nothing may stand before it.
  if (!shown_ && !platform::ConsoleAtLineStart()) return;
  shown_ = true;
  platform::ConsoleClearRow();
  platform::ConsoleWrite("Looking up contacts: ");
  platform::ConsoleWrite(util::DecimalText(static_cast<long long>(answered)).view());
  platform::ConsoleWrite(" of ");
  platform::ConsoleWrite(util::DecimalText(static_cast<long long>(total)).view());
  platform::ConsoleFlush();
}

void LookupProgress::End() {
  if (!shown_) return;
  platform::ConsoleClearRow();
  shown_ = false;
}

void PacketProgress::RecordsStart() {
  // The packet's progress line lives where the cursor stands now.
  if (platform::ConsoleIsTerminal()) TakeProgressAnchor(anchor_);
}

void PacketProgress::RecordAdded(int32_t processed) {
  if (!platform::ConsoleIsTerminal()) return;  // written once after the loop
  MoveToAnchorRow(anchor_, anchor_.LowerRow);
  // In interactive mode a row written at an anchor is cleared first, so that
  // nothing the dialogue left there shows through.
  if (interactive_mode_) platform::ConsoleClearToEndOfRow();
  WriteProcessedCount(processed);
  platform::ConsoleFlush();
}

void PacketProgress::RecordsEnd(int32_t processed) {
  if (!platform::ConsoleIsTerminal() && processed > 0) WriteProcessedCount(processed);
}

}  // namespace app
