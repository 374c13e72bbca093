// What the run writes on standard output when it is not a terminal.
#pragma once

#include <string>

namespace testsupport {

inline const std::string kTitleBlock =
    "Dorn Ulvik's little SPAM reporter for OS/2.\n"
    "Version Alpha 0.20 December 10, 1996\n"
    "\n"
    "Writes one complaint to the postmaster of every site a saved spam copy names.\n"
    "Free software: use it, share it, and check every complaint before you send it.\n"
    "\n"
    "\n";
inline const std::string kClosingLines = "\nThank you for using a Tarnwick product.\n";

// A whole transcript of a run with TOLVA.CFG in the current directory that
// processed `articles` copies and made `messages` complaint files.
inline std::string Transcript(int articles, int messages) {
  std::string out = kTitleBlock + "Reading TOLVA.CFG\n";
  if (articles > 0) {
    out += std::to_string(articles) + " spam articles reported.\n" + std::to_string(messages) +
           " email messages created.";
  }
  return out + "\n\n" + kClosingLines;
}

}  // namespace testsupport
