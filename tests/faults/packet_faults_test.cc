// The reply-packet step stopped from outside or by a full disk: the packet
// the reader already holds is never damaged, and the new messages stay on
// disk for a later run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/file_size_limit.h"
#include "packet/packet_scene.h"

namespace {

using namespace packettest;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::ScratchDir;
using testsupport::WriteFile;

const std::string kMailLine = "MAIL\tmail\tb\n";
// The scene's spam copy gives two complaint files.
const size_t kComplaints = 2;

// An archiver step that kills the run (its parent) with SIGKILL before it
// touches anything: the run dies in the middle of the step, at a known point.
const std::string kKiller = "kill -KILL $PPID\n";

TEST(PacketFaults, RunKilledDuringTheArchiverLeavesThePacketAsItWas) {
  struct Case {
    const char* name;
    bool at_unpack;
    size_t work_records;  // records in the work directory's MAIL.MSG; 0: none made
  } cases[] = {
      {"killed while unpacking", true, 0},
      {"killed while packing", false, 1 + kComplaints},
  };
  const std::string old_record = Record("From: earlier@example.net\n\nqueued\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFile(dir / "killer.sh", kKiller);
    // Through the shell by name, so that a scratch directory mounted without
    // execution rights does not matter.
    const std::string killer = "/bin/sh " + dir / "killer.sh" + " %f %d";
    SceneOptions options;
    (c.at_unpack ? options.uncompress : options.compress) = killer;
    WriteScene(dir, options);
    MakePacket(dir, {{"REPLIES", kMailLine}, {"MAIL.MSG", old_record}});
    const std::string before = ReadFile(PacketPath(dir));

    RunResult run = RunScene(dir);
    EXPECT_EQ(run.exit_code, 128 + 9) << run.err;
    EXPECT_EQ(run.out.find("Thank you"), std::string::npos);
    EXPECT_EQ(ReadFile(PacketPath(dir)), before);
    EXPECT_EQ(ListDir(dir / "out").size(), kComplaints) << "the complaint files stay";
    ASSERT_TRUE(Exists(WorkDirPath(dir)));
    if (c.work_records == 0) {
      EXPECT_TRUE(ListDir(WorkDirPath(dir)).empty());
    } else {
      const std::string kept = ReadFile(WorkDirPath(dir) + "/MAIL.MSG");
      EXPECT_EQ(kept.substr(0, old_record.size()), old_record);
      EXPECT_EQ(SplitRecords(kept).size(), c.work_records);
    }

    // A later run with a working archiver adds the messages once, after the
    // queued one; the leftover work directory is not in its way.
    WriteScene(dir);
    RunResult again = testsupport::RunTolva(
        dir.path(), {.env = {"TZ=EST5EDT", "TOLVA_TEST_CLOCK=1996-12-10 14:05:00.00"}});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    std::vector<std::string> records = SplitRecords(UnpackPacket(dir)["MAIL.MSG"]);
    ASSERT_EQ(records.size(), 1 + kComplaints);
    EXPECT_EQ(Record(records[0]), old_record);
  }
}

// MAIL.MSG grows past the file-size limit while the new records are added:
// the run ends with the write failure before anything is packed.
TEST(PacketFaults, FullDiskWhileAddingMessagesLeavesThePacketAsItWas) {
  ScratchDir dir;
  WriteScene(dir);
  // Unpacked whole under the limit; the new records take MAIL.MSG past it.
  const std::string old_record =
      Record("From: earlier@example.net\n\n" + std::string(3500, 'q') + "\n");
  MakePacket(dir, {{"REPLIES", kMailLine}, {"MAIL.MSG", old_record}});
  const std::string before = ReadFile(PacketPath(dir));

  RunResult run;
  {
    faulttest::FileSizeLimit limit(4096);
    run = RunScene(dir);
  }
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_EQ(run.err.rfind("Runtime error 101 writing " + WorkDirPath(dir) + "/MAIL.MSG", 0), 0u)
      << run.err;
  EXPECT_EQ(run.out.find("EXECUTING:"), std::string::npos) << "nothing is packed";
  EXPECT_EQ(ReadFile(PacketPath(dir)), before);
  EXPECT_EQ(ReadFile(WorkDirPath(dir) + "/MAIL.MSG").substr(0, old_record.size()), old_record);
  EXPECT_EQ(ReadFile(WorkDirPath(dir) + "/REPLIES"), kMailLine);
  EXPECT_EQ(ListDir(dir / "out").size(), kComplaints) << "the complaint files stay";
}

}  // namespace
