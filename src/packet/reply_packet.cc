#include "packet/reply_packet.h"

namespace packet {

void AssembleReplyPacket() {}

}  // namespace packet
