// Mailboxes for the command-line tests, written by Python's mailbox module
// (tests/fixtures/mailbox_writer.py), so that the program's reader is checked
// against a writer it shares nothing with.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "support/scratch.h"

namespace mailtest {

// The distribution's Python: the one on PATH may lack the standard modules.
inline const std::string kPython = "/usr/bin/python3";

// An mbox separator line with a fixed date, so the mbox bytes never depend
// on the day the test runs.
inline const std::string kFromLine = "From spammer@example.com Tue Dec 10 10:00:00 1996\n";

// Writes `messages` into the mailbox `box` (below `dir`): for "mbox" each
// entry's first is ignored; for "maildir" it is "new/NAME" or "cur/NAME".
inline void WriteMailbox(const testsupport::ScratchDir& dir, const std::string& kind,
                         const std::string& box,
                         const std::vector<std::pair<std::string, std::string>>& messages) {
  const std::string raw_dir = dir / "raw-messages";
  testsupport::MakeDir(raw_dir);
  std::vector<platform::ProgramArgument> arguments = {
      {std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/mailbox_writer.py", ""},
      {kind, ""},
      {dir / box, ""}};
  int serial = 0;
  for (const auto& [place, bytes] : messages) {
    const std::string raw = raw_dir + "/" + std::to_string(++serial);
    testsupport::WriteFile(raw, bytes);
    arguments.push_back({kind == "mbox" ? raw : place + "=" + raw, ""});
  }
  int status = -1;
  ASSERT_EQ(platform::RunProgram(kPython, arguments, status), 0) << kPython;
  ASSERT_EQ(status, 0) << "mailbox_writer.py " << kind << " " << box;
  std::filesystem::remove_all(raw_dir);
}

// Every file below `root` with its bytes, by path relative to it.
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  if (std::filesystem::is_regular_file(root)) {
    files[""] = testsupport::ReadFile(root);
    return files;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    files[name] = entry.is_regular_file() ? testsupport::ReadFile(entry.path()) : "<dir>";
  }
  return files;
}

}  // namespace mailtest
