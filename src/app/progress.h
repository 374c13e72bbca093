// The progress lines of the walk and of the reply packet, written at rows
// taken from the cursor (the anchor).
#pragma once

#include <cstdint>

#include "lookup/resolver.h"
#include "packet/reply_packet.h"

namespace app {

struct ProgressAnchor {
  int Column = 1;
  int UpperRow = 0;
  int LowerRow = 1;
  bool Known = false;  // false: the terminal gave no position, move relatively
};

struct RunCounters;

// Takes the anchor from the cursor.
void TakeProgressAnchor(ProgressAnchor& anchor);

// Interactive mode on a terminal: the dialogue of a copy scrolls the screen,
// so the anchor is taken afresh at the cursor, with the two rows below the
// dialogue for the two texts.
void TakeProgressAnchorBelowDialogue(ProgressAnchor& anchor);

// Rewrites the two progress lines at the anchor (on a terminal only).
void ShowProgress(const ProgressAnchor& anchor, const RunCounters& counters);

// Not a terminal: the final progress texts, written once after the walk.
void ShowFinalProgress(const RunCounters& counters);

// The lookups' pass on a terminal: "Looking up contacts: N of M" on the
// cursor's row, rewritten as answers come. End leaves the row empty with
// the cursor at its start, so the console goes on as without it. Nothing
// when standard output is not a terminal.
class LookupProgress : public lookup::ResolveStatus {
 public:
  void QueriesAnswered(size_t answered, size_t total) override;
  void End();

 private:
  bool shown_ = false;
};

// The packet's " messages processed." line at its own anchor.
class PacketProgress : public packet::PacketStatus {
 public:
  PacketProgress(ProgressAnchor& anchor, bool interactive_mode)
      : anchor_(anchor), interactive_mode_(interactive_mode) {}
  void RecordsStart() override;
  void RecordAdded(int32_t processed) override;
  void RecordsEnd(int32_t processed) override;

 private:
  ProgressAnchor& anchor_;
  bool interactive_mode_;
};

}  // namespace app
