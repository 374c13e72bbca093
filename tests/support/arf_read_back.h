// A feedback report as Python's email package, an independent parser,
// reads it (tests/support/arf_check.py): one fact a line, and the attached
// part's bytes as cut from the file at the boundaries the parser found.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace testsupport {

struct ArfReadBack {
  std::vector<std::string> facts;
  std::string attached;  // "<none>" without an attached part
};

// `work` holds the parser's scratch files. With `listed` addresses, a fact
// "listed address in WHERE: ..." for each place of the report (but its
// From field) that holds one in any form, and "listed address places read: N".
inline ArfReadBack ReadArfReport(const ScratchDir& work, const std::string& report,
                                 const std::vector<std::string>& listed = {}) {
  const std::string facts_path = work / "facts";
  const std::string attached_path = work / "attached";
  std::remove(attached_path.c_str());
  std::string command = "/usr/bin/python3 " TOLVA_SOURCE_DIR "/tests/support/arf_check.py '" +
                        report + "' '" + attached_path + "'";
  for (const std::string& address : listed) command += " '" + address + "'";
  command += " > '" + facts_path + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(facts_path);
  ArfReadBack back;
  const std::string facts = ReadFile(facts_path);
  size_t start = 0;
  for (size_t end; (end = facts.find('\n', start)) != std::string::npos; start = end + 1) {
    back.facts.push_back(facts.substr(start, end - start));
  }
  back.attached = Exists(attached_path) ? ReadFile(attached_path) : "<none>";
  return back;
}

}  // namespace testsupport
