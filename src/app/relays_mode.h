// tolva --relays FILE...: shows the Received hops of messages the user
// received from different senders and proposes the "Trusted relays: " line
// their shared path gives. Reads no settings and changes no file.
#pragma once

namespace app {

// When the first argument is "--relays", runs that mode with the arguments
// after it and ends the program: exit code 0, or 1 with one line when fewer
// than two files are given or one cannot be read. Otherwise returns.
void RunRelaysModeIfAsked(int argc, char** argv);

}  // namespace app
