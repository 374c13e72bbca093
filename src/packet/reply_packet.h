// Adds the complaint files to the offline reader's reply packet.
#pragma once

#include <cstdint>

#include "settings/settings.h"

namespace packet {

// How the packet step shows its progress; the caller owns the screen.
class PacketStatus {
 public:
  virtual ~PacketStatus() = default;
  // Before the first record is added.
  virtual void RecordsStart() = 0;
  virtual void RecordAdded(int32_t processed) = 0;
  virtual void RecordsEnd(int32_t processed) = 0;
};

// Unpacks the packet named in the reader's CONFIG, adds a mail record for
// every file of the output directory and packs it again.
void AssembleReplyPacket(const settings::Settings& settings, int32_t start_day,
                         PacketStatus& status);

}  // namespace packet
