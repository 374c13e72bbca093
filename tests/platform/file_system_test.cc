// Whether a file can be opened for update: the test the reply packet's
// REPLIES and MAIL.MSG and the activity log are taken by.
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/scratch.h"
#include "support/unprivileged.h"

namespace {

using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

TEST(FileSystem, CanOpenForUpdate) {
  ScratchDir dir;
  MakeDir(dir / "directory");
  WriteFile(dir / "plain", "content\r\n");
  const std::string long_name = std::string(100, 'n');
  WriteFile(dir / long_name, "");
  struct Case {
    std::string name;
    bool can;
  } cases[] = {
      {"directory", false},
      {"missing", false},
      {"plain", true},
      {long_name, true},
      {long_name + "x", false},  // not answered for a shortened name
      {long_name.substr(0, 79), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::CanOpenForUpdate(dir / c.name), c.can) << c.name;
  }
  EXPECT_EQ(ReadFile(dir / "plain"), "content\r\n");
}

TEST(FileSystem, ReadOnlyFileCannotBeOpenedForUpdate) {
  ScratchDir dir;
  WriteFile(dir / "read-only", "");
  std::filesystem::permissions(dir / "read-only", std::filesystem::perms::owner_read);
  // Root may write a read-only file: the check runs as an unprivileged user.
  testsupport::HandOverToUnprivileged(dir.path());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    testsupport::DropPrivileges();
    _exit(platform::CanOpenForUpdate(dir / "read-only") ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
