// Adds the complaint files to the offline reader's reply packet.
#pragma once

namespace packet {

void AssembleReplyPacket();

}  // namespace packet
