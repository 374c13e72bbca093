/*
 * Prints the links of each file named after "--urls", then ends the process itself, so nothing
 * placed after a call to RunUrlsMode runs. A file that fails does not stop the ones after it.
 */
#include "app/urls_mode.h"

#include <string_view>

#include "analysis/body_links.h"
#include "platform/console.h"
#include "platform/error.h"

namespace app {

bool WantsUrlsMode(int argc, char** argv) {
  return argc >= 2 && std::string_view(argv[1]) == "--urls";
}

void RunUrlsMode(int argc, char** argv) {
  platform::ReportConsoleLossAsFailure();
  if (argc < 3) {
    platform::ConsoleWrite("usage: tolva --urls FILE...");
    platform::ConsoleLineEnd();
    platform::Exit(1);
  }
  // Files start at argv[2], so two files make argc 4 and turn the headings on.
  const bool several = argc > 3;
  int exit_code = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string_view path = argv[i];
    if (several) {
      if (i > 2) platform::ConsoleLineEnd();
      platform::ConsoleWrite("==> ");
      platform::ConsoleWriteVisible(path);
      platform::ConsoleWrite(" <==");
      platform::ConsoleLineEnd();
    }
    // Made anew for each file: an address found in two files is shown under both.
    analysis::LinkList list;
    const int err = analysis::ReadFileLinks(path, list);
    // What was found before a read failure is still shown.
    for (const analysis::FoundLink& link : list.links) {
      platform::ConsoleWriteVisible(link.text);
      platform::ConsoleLineEnd();
    }
    if (err != 0) {
      platform::ConsoleWrite("Cannot read ");
      platform::ConsoleWriteVisible(path);
      platform::ConsoleWrite(": ");
      platform::ConsoleWrite(platform::ErrorText(err));
      platform::ConsoleLineEnd();
      // Kept to the end; a later file that reads well does not clear it.
      exit_code = 1;
    }
  }
  platform::Exit(exit_code);
}

}  // namespace app
