// The reply packet seen from outside: whole runs with zip and unzip as the
// reader's archiver, the packet read back record by record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "packet/packet_scene.h"

namespace {

using namespace packettest;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// This line and the news line are 12 bytes each. The REPLIES cases count on it: two lines make 24
// bytes, and one byte less is a case of its own.
const std::string kMailLine = "MAIL\tmail\tb\n";
const std::string kNewsLine = "NEWS\tnews\tB\n";
// Written out here instead of taken from the program's constant, so a changed wording there makes
// the test fail.
const std::string kNote = "        Message truncated @ 65000 bytes.";
// The settings make two complaints of the spam copy: "A" and "B".
const size_t kComplaints = 2;

// "Message-ID: <" ten letters from A to Y and a to y, then the clock number
// of 14:03:07.00 and the host.
bool IsMessageId(const std::string& line) {
  const std::string head = "Message-ID: <", tail = "000e8554xw@example.net>";
  if (line.size() != head.size() + 10 + tail.size()) return false;
  if (line.compare(0, head.size(), head) != 0 ||
      line.compare(head.size() + 10, tail.size(), tail) != 0) {
    return false;
  }
  return std::all_of(line.begin() + head.size(), line.begin() + head.size() + 10,
                     [](char c) { return (c >= 'A' && c <= 'Y') || (c >= 'a' && c <= 'y'); });
}

// Checks a message against the complaint file it was made of.
void ExpectMessageOf(const std::string& message, const std::string& complaint) {
  std::vector<std::string> file = Lines(complaint, "\r\n");
  std::vector<std::string> lines = Lines(message, "\n");
  // A failed ASSERT returns from this helper only, and the calling test goes on. These two guard
  // the fixed indexes below.
  ASSERT_GE(file.size(), 2u);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(message.back(), '\n');
  EXPECT_EQ(message.find('\r'), std::string::npos);
  EXPECT_EQ(lines[0], "From: joe@example.net   (Joe User)");
  EXPECT_EQ(lines[1], file[0]);
  // The complaint's first two lines become header lines, the second cut to 72 characters. The
  // other header lines come from CONFIG, the clock and the line count.
  EXPECT_EQ(lines[2], file[1].substr(0, 72));
  EXPECT_EQ(lines[3], "Date: Tue, 10 Dec 1996 14:03:07 EST");
  EXPECT_EQ(lines[4], "Organization: Example Homes");
  // The scene writes no "Reply-To=" line by default; the header line is still there, with nothing
  // after its blank.
  EXPECT_EQ(lines[5], "Reply-To: ");
  EXPECT_TRUE(IsMessageId(lines[6])) << lines[6];
  // Counts everything after the two header lines of the complaint file, blank lines included: a
  // file of 10 lines gives "Lines: 8".
  EXPECT_EQ(lines[7], "Lines: " + std::to_string(file.size() - 2));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 8, lines.end()),
            std::vector<std::string>(file.begin() + 2, file.end()));
}

// The message with its random identifier blanked out.
std::string WithoutId(std::string message) {
  // Only the first identifier is emptied, which is the message's own, as the header stands before
  // any article quoted in the body. 13 is the length of "Message-ID: <", so "Message-ID: <>"
  // remains.
  size_t at = message.find("Message-ID: <");
  if (at != std::string::npos) {
    at += 13;
    message.erase(at, message.find('>', at) - at);
  }
  return message;
}

// Gives the contents in the order of ListDir. The first test pairs them with the records by index,
// so that order has to be the one in which the run packs the files.
std::vector<std::string> Complaints(const std::string& out_dir) {
  std::vector<std::string> contents;
  for (const std::string& name : ListDir(out_dir))
    contents.push_back(ReadFile(out_dir + "/" + name));
  return contents;
}

TEST(ReplyPacket, FirstPacketIsMadeFromNothing) {
  ScratchDir dir;
  WriteScene(dir);
  auto run = RunScene(dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> complaints = Complaints(dir / "out");
  ASSERT_EQ(complaints.size(), kComplaints);

  const std::string tail =
      "Reading reader/CONFIG\n2 messages processed.\n\nEXECUTING:\nzip -j -q " + PacketPath(dir) +
      " " + WorkDirPath(dir) + "/*\n\n" + "\nThank you for using a Tarnwick product.\n";
  // Without this guard a shorter output would make the subtraction below wrap around, and substr
  // would throw.
  ASSERT_GE(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << run.out;

  auto packet = UnpackPacket(dir);
  ASSERT_EQ(packet.size(), 2u);
  EXPECT_EQ(packet["REPLIES"], kMailLine);
  std::vector<std::string> records = SplitRecords(packet["MAIL.MSG"]);
  ASSERT_EQ(records.size(), kComplaints);
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectMessageOf(records[i], complaints[i]);
  }
  // After a successful pack the work directory is gone; the tests of failing archivers show when
  // it stays.
  EXPECT_FALSE(Exists(WorkDirPath(dir)));
  EXPECT_EQ(ListDir(dir / "out").size(), kComplaints) << "a named output directory keeps its files";
}

TEST(ReplyPacket, SecondRunAddsAfterTheOldRecords) {
  ScratchDir dir;
  WriteScene(dir);
  ASSERT_EQ(RunScene(dir).exit_code, 0);
  const std::string first = UnpackPacket(dir)["MAIL.MSG"];

  // Now into an output directory that the run makes for itself.
  WriteScene(dir, {.named_output_dir = false, .spam_subject = "WORK FROM HOME"});
  auto run = RunScene(dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto packet = UnpackPacket(dir);
  EXPECT_EQ(packet["REPLIES"], kMailLine);
  const std::string& both = packet["MAIL.MSG"];
  ASSERT_GT(both.size(), first.size());
  // The old records must come back byte for byte, lengths and identifiers included, as the start
  // of the new file.
  EXPECT_EQ(both.substr(0, first.size()), first);

  std::vector<std::string> old_records = SplitRecords(first);
  std::vector<std::string> records = SplitRecords(both);
  ASSERT_EQ(records.size(), 2 * kComplaints);
  for (size_t i = 0; i < kComplaints; ++i) {
    SCOPED_TRACE(i);
    std::string expected = WithoutId(old_records[i]);
    // Both runs have the same clock, so a new record differs from its old counterpart only in the
    // identifier, blanked on both sides, and in the spam's subject. The 15 characters of the old
    // subject are replaced once, at their first occurrence.
    expected.replace(expected.find("MAKE MONEY FAST"), 15, "WORK FROM HOME");
    EXPECT_EQ(WithoutId(records[kComplaints + i]), expected);
  }
  EXPECT_FALSE(Exists(WorkDirPath(dir)));
  EXPECT_FALSE(Exists(dir / "000e8554")) << "the output directory made for the run is removed";
}

TEST(ReplyPacket, RepliesIsCreatedCompletedOrKept) {
  struct Case {
    const char* name;
    std::optional<std::string> replies;  // in the packet before the run
    std::string expected;
  };
  // The first byte and the size decide. Content beginning with N and shorter than 24 bytes gives
  // way to the mail line and the news line, be it 12 bytes or 23, the latter being two news lines
  // without the last LF. From 24 bytes on it is kept as it is, even when both lines are news
  // lines, and so is a file that begins with the mail line.
  const Case cases[] = {
      {"absent", std::nullopt, kMailLine},
      {"news line alone", kNewsLine, kMailLine + kNewsLine},
      {"23 bytes beginning with N", (kNewsLine + kNewsLine).substr(0, 23), kMailLine + kNewsLine},
      {"mail line alone", kMailLine, kMailLine},
      {"24 bytes beginning with N", kNewsLine + kNewsLine, kNewsLine + kNewsLine},
      {"news then mail", kNewsLine + kMailLine, kNewsLine + kMailLine},
  };
  const std::string old_record = Record("From: earlier@example.net\nTo: someone\n\nqueued\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteScene(dir);
    std::map<std::string, std::string> seed = {{"MAIL.MSG", old_record}};
    // "Absent" leaves the member out of the packet altogether. That differs from an empty REPLIES,
    // which ends the run with an error in the next test.
    if (c.replies) seed["REPLIES"] = *c.replies;
    MakePacket(dir, seed);
    auto run = RunScene(dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto packet = UnpackPacket(dir);
    EXPECT_EQ(packet["REPLIES"], c.expected);
    EXPECT_EQ(packet["MAIL.MSG"].substr(0, old_record.size()), old_record);
    EXPECT_EQ(SplitRecords(packet["MAIL.MSG"]).size(), 1 + kComplaints);
  }
}

// An empty REPLIES has no first byte to read: the run ends with a read
// failure before the packet is touched, and the complaint files stay.
TEST(ReplyPacket, EmptyRepliesEndsTheRunWithThePacketUnchanged) {
  ScratchDir dir;
  WriteScene(dir);
  MakePacket(dir, {{"REPLIES", ""}, {"MAIL.MSG", Record("queued\n")}});
  const std::string before = ReadFile(PacketPath(dir));
  auto run = RunScene(dir);
  EXPECT_EQ(run.exit_code, 100);
  // rfind with position 0 can match only at the very start, so this checks a prefix.
  EXPECT_EQ(run.err.rfind("Runtime error 100", 0), 0u) << run.err;
  EXPECT_EQ(ReadFile(PacketPath(dir)), before);
}

TEST(ReplyPacket, EveryFileOfTheOutputDirectoryBecomesARecord) {
  ScratchDir dir;
  const std::string long_name(80, 'N');
  WriteScene(dir, {.real_name = long_name, .reply_to = "replies@example.net"});
  // Left there before the run: a file of two lines and one too big for a message.
  WriteFile(dir / "out/x-two",
            testsupport::CrLf({"To: someone@example.com", "Subject: two lines"}));
  const std::string long_subject = "Subject: " + std::string(91, 's');
  // This file has 304 lines: two for the header, an empty one, one of 300 characters that is cut
  // to 255, and 300 numbered ones of 251 to 253 characters that stay whole. 304 - 2 gives the
  // "Lines: 302" below, though the message is cut off long before its last line.
  std::vector<std::string> big = {"To: postmaster@big.example", long_subject, "",
                                  std::string(300, 'c')};
  for (int i = 0; i < 300; ++i) big.push_back(std::to_string(i) + std::string(250, 'b'));
  WriteFile(dir / "out/y-big", testsupport::CrLf(big));

  auto run = RunScene(dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("\n4 messages processed.\n"), std::string::npos) << run.out;
  std::vector<std::string> records = SplitRecords(UnpackPacket(dir)["MAIL.MSG"]);
  // The records are indexed below on the footing that "x-two" and "y-big" come after the two
  // complaints in the directory's order.
  ASSERT_EQ(records.size(), kComplaints + 2);

  std::vector<std::string> first = Lines(records[0], "\n");
  ASSERT_GE(first.size(), 8u);
  // The cut takes the closing parenthesis too: 25 characters up to and including "(" leave room
  // for 47 of the 80 N's.
  EXPECT_EQ(first[0], ("From: joe@example.net   (" + long_name + ")").substr(0, 72));
  EXPECT_EQ(first[5], "Reply-To: replies@example.net");

  std::vector<std::string> two = Lines(records[kComplaints], "\n");
  ASSERT_EQ(two.size(), 8u) << "eight header lines and no body";
  EXPECT_EQ(two[2], "Subject: two lines");
  EXPECT_EQ(two[7], "Lines: 0");

  const std::string& message = records[kComplaints + 1];
  std::vector<std::string> lines = Lines(message, "\n");
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[2], long_subject.substr(0, 72));
  EXPECT_EQ(lines[7], "Lines: 302") << "every line counts, also those left out";
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines[9], std::string(255, 'c'));
  EXPECT_EQ(lines.back(), kNote);
  // The note follows the first line that took the message past 65,000 bytes.
  size_t before_note = message.size() - kNote.size() - 1;
  // Goes back over the note and then over the last body line, each with its LF. The message must
  // be past 65,000 bytes with that line and not past it without, which is why one check is strict
  // and the other allows equality.
  size_t before_last_line = before_note - lines[lines.size() - 2].size() - 1;
  EXPECT_GT(before_note, 65000u);
  EXPECT_LE(before_last_line, 65000u);
  // The body starts at lines[8] with big[2], hence the offset of 6. The loop stops before the
  // note, the last line.
  for (size_t i = 10; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i], big[i - 6]);
}

struct FailureCase {
  const char* name;
  // Options a row does not name keep their working defaults, so only the command the row is about
  // fails.
  SceneOptions options;
  bool packet_before;          // a packet exists before the run
  std::string packet_content;  // zip members, or raw bytes when `raw`
  bool raw;
  std::string expected_line;  // "@P" stands for the packet, "@W" for the work directory
};

// The rows are built before any scratch directory exists, so they carry marks that are replaced
// once the paths are known. Only the first occurrence of each mark is replaced.
std::string Expand(std::string text, const ScratchDir& dir) {
  for (auto [mark, value] :
       {std::pair<std::string, std::string>{"@P", PacketPath(dir)}, {"@W", WorkDirPath(dir)}}) {
    size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, 2, value);
  }
  return text;
}

TEST(ReplyPacket, ArchiverThatCannotStartLosesNothing) {
  // Here the program is never started, and the message carries the start's error number: 2 when it
  // is not found, 5 when the file cannot be executed. A template that begins with a blank gives 2
  // as well, because the text before the first blank is taken as the program's name and is empty.
  const FailureCase cases[] = {
      {"pack program missing",
       {.compress = "no-such-zipper -j -q %f %d/*"},
       false,
       "",
       false,
       "Dos error # 2 occurred packing archive."},
      {"pack program missing, output directory made by the run",
       {.named_output_dir = false, .compress = "no-such-zipper %f %d"},
       false,
       "",
       false,
       "Dos error # 2 occurred packing archive."},
      {"pack program not executable",
       {.compress = "./not-a-program %f %d"},
       true,
       "",
       false,
       "Dos error # 5 occurred packing archive."},
      {"pack template begins with a blank",
       {.compress = " zip -j -q %f %d/*"},
       true,
       "",
       false,
       "Dos error # 2 occurred packing archive."},
      {"unpack program missing",
       {.uncompress = "no-such-unzipper %f %d"},
       true,
       "",
       false,
       "Dos error # 2 occurred attempting to unpack @P"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteScene(dir, c.options);
    WriteFile(dir / "not-a-program", "data\n");
    // Without the execute bits the start itself fails; "./" finds the file because the run works
    // in this directory.
    chmod((dir / "not-a-program").c_str(), 0644);
    if (c.packet_before) MakePacket(dir, {{"REPLIES", kMailLine}, {"MAIL.MSG", Record("old\n")}});
    const std::string before = ReadFile(PacketPath(dir));
    auto run = RunScene(dir);
    EXPECT_EQ(run.exit_code, 3) << run.err;
    EXPECT_NE(run.out.find(Expand(c.expected_line, dir) + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Thank you"), std::string::npos);
    // The work directory goes even though nothing was packed: the complaint files and the old
    // packet still hold everything. It is kept only when a started pack program fails, as in the
    // next test.
    EXPECT_FALSE(Exists(WorkDirPath(dir)));
    if (c.packet_before) {
      EXPECT_EQ(ReadFile(PacketPath(dir)), before);
    } else {
      EXPECT_FALSE(Exists(PacketPath(dir)));
    }
    std::string out_dir = c.options.named_output_dir ? dir / "out" : dir / "000e8554";
    EXPECT_EQ(ListDir(out_dir).size(), kComplaints) << "the complaint files stay";
  }
}

TEST(ReplyPacket, ArchiverThatFailsLeavesPacketAndMessages) {
  const std::string old_record = Record("From: earlier@example.net\n\nqueued\n");
  {
    SCOPED_TRACE("unpack of a damaged packet");
    ScratchDir dir;
    WriteScene(dir);
    // unzip does start on this file but ends with status 9, so the run takes the path for a failed
    // archiver, not the one for a failed start.
    WriteFile(PacketPath(dir), "this is no archive\n");
    auto run = RunScene(dir);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_NE(run.out.find("Archiver ended with status 9 unpacking " + PacketPath(dir) + "\n"),
              std::string::npos)
        << run.out;
    // Packing now would go ahead without the records that could not be unpacked.
    EXPECT_EQ(run.out.find("EXECUTING:"), std::string::npos) << "nothing is packed";
    EXPECT_EQ(ReadFile(PacketPath(dir)), "this is no archive\n");
    EXPECT_FALSE(Exists(WorkDirPath(dir)));
    EXPECT_EQ(ListDir(dir / "out").size(), kComplaints);
  }
  {
    SCOPED_TRACE("pack");
    ScratchDir dir;
    // "false" starts, ignores its arguments and ends with status 1. The unpack command is still
    // unzip, so the queued record reaches the work directory before the pack fails.
    WriteScene(dir, {.named_output_dir = false, .compress = "false %f %d"});
    MakePacket(dir, {{"REPLIES", kMailLine}, {"MAIL.MSG", old_record}});
    const std::string before = ReadFile(PacketPath(dir));
    auto run = RunScene(dir);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_NE(
        run.out.find("Archiver ended with status 1 packing archive; the messages are kept in " +
                     WorkDirPath(dir) + "\n"),
        std::string::npos)
        << run.out;
    EXPECT_EQ(ReadFile(PacketPath(dir)), before);
    // The kept file is complete: the queued record first, then the new ones, so it can stand in
    // for the pack that failed.
    const std::string kept = ReadFile(WorkDirPath(dir) + "/MAIL.MSG");
    EXPECT_EQ(kept.substr(0, old_record.size()), old_record);
    EXPECT_EQ(SplitRecords(kept).size(), 1 + kComplaints);
    EXPECT_EQ(ReadFile(WorkDirPath(dir) + "/REPLIES"), kMailLine);
    EXPECT_EQ(ListDir(dir / "000e8554").size(), kComplaints) << "the made output directory stays";
  }
}

TEST(ReplyPacket, WorkDirectoryThatCannotBeMadeEndsTheRunFirst) {
  ScratchDir dir;
  WriteScene(dir);
  MakePacket(dir, {{"REPLIES", kMailLine}, {"MAIL.MSG", Record("old\n")}});
  const std::string before = ReadFile(PacketPath(dir));
  // The test clock fixes the work directory's name, so a plain file can be put in its place
  // beforehand.
  WriteFile(WorkDirPath(dir), "a file in the way\n");
  auto run = RunScene(dir);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_NE(
      run.out.find("Cannot make a work directory for the reply packet in " + dir.path() + "/.\n"),
      std::string::npos)
      << run.out;
  // The run stops before it reads CONFIG, but after the complaints were written, as the last check
  // shows.
  EXPECT_EQ(run.out.find("Reading reader/CONFIG"), std::string::npos);
  EXPECT_EQ(ReadFile(PacketPath(dir)), before);
  EXPECT_EQ(ReadFile(WorkDirPath(dir)), "a file in the way\n");
  EXPECT_EQ(ListDir(dir / "out").size(), kComplaints);
}

TEST(ReplyPacket, PacketThatCannotBeWrittenIsStillUnpacked) {
  ScratchDir dir;
  WriteScene(dir);
  const std::string old_record = Record("From: earlier@example.net\n\nqueued\n");
  MakePacket(dir, {{"REPLIES", kMailLine}, {"MAIL.MSG", old_record}});
  chmod(PacketPath(dir).c_str(), 0444);
  // Comes after the whole scene is written, so that everything the run needs is handed over with
  // the directory.
  testsupport::HandOverToUnprivileged(dir.path());  // root may write a read-only file
  auto run = RunScene(dir, {.unprivileged = true});
  // zip refuses the read-only packet; the queued record must be in the kept
  // MAIL.MSG, ahead of the new ones.
  EXPECT_EQ(run.exit_code, 3);
  // A run that took a packet it may not write for no packet at all would have only the two new
  // records here.
  const std::string kept = ReadFile(WorkDirPath(dir) + "/MAIL.MSG");
  EXPECT_EQ(kept.substr(0, old_record.size()), old_record);
  EXPECT_EQ(SplitRecords(kept).size(), 1 + kComplaints);
}

// The unpack and the pack must name the same file however the name looks:
// split at its blank or cut, they named two files and the second run lost
// the queued records.
TEST(ReplyPacket, PacketNameIsNeverSplitOrCut) {
  ScratchDir dir;
  // A packet path of 235 characters: its CONFIG line fits in 255, the
  // command text with it does not.
  const size_t room = 235 - std::string("/reply.zip").size();
  // The directory's path is to be 225 characters, which with "/reply.zip" makes 235. If the
  // scratch path has 20, 225 - 20 - 1 for the slash leaves 204 p's. A scratch path that is already
  // too long gives a single p, as the unsigned subtraction would wrap.
  const std::string long_dir(dir.path().size() < room ? room - dir.path().size() - 1 : 1, 'p');
  testsupport::MakeDir(dir / "reader");
  testsupport::MakeDir(dir / long_dir);
  // One name with a blank, one too long for a command text of 255 characters, and one whose
  // brackets and star would act as wildcards if they were not matched literally.
  const std::string names[] = {dir / "reader/my packet.zip", dir / (long_dir + "/reply.zip"),
                               dir / "reader/[a] *.zip"};
  for (const std::string& packet : names) {
    SCOPED_TRACE(packet);
    // Each pass writes the scene again in the same directory, with a CONFIG that names the next
    // packet.
    WriteScene(dir, {.packet = packet});
    const std::string old_record = Record("From: earlier@example.net\n\nqueued\n");
    MakePacket(dir, {{"REPLIES", kMailLine}, {"MAIL.MSG", old_record}}, packet);
    auto run = RunScene(dir);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("EXECUTING:\nzip -j -q " + packet + " " + WorkDirPath(dir) + "/*\n"),
              std::string::npos)
        << run.out;
    const std::string mail = UnpackPacket(dir, packet)["MAIL.MSG"];
    EXPECT_EQ(mail.substr(0, old_record.size()), old_record);
    EXPECT_EQ(SplitRecords(mail).size(), 1 + kComplaints);
  }
  // No stray packet beside them.
  EXPECT_EQ(ListDir(dir / "reader"),
            (std::vector<std::string>{"CONFIG", "[a] *.zip", "[a] *.zip.lock", "my packet.zip",
                                      "my packet.zip.lock"}));
  // A run leaves its lock file beside the packet, so it belongs in the exact listing; any further
  // name would be a stray packet.
  EXPECT_EQ(ListDir(dir / long_dir), (std::vector<std::string>{"reply.zip", "reply.zip.lock"}));
}

// Only a regular file is a packet: a directory of that name is never handed
// to the unpack command, and the messages stay in the work directory when
// the pack cannot replace it.
TEST(ReplyPacket, DirectoryAtThePacketNameIsNoPacket) {
  ScratchDir dir;
  WriteScene(dir);
  testsupport::MakeDir(PacketPath(dir));
  // The file inside shows at the end that the run left the directory's contents alone.
  WriteFile(PacketPath(dir) + "/inside", "kept\n");
  auto run = RunScene(dir);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.out.find(" unpacking "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" packing archive; the messages are kept in " + WorkDirPath(dir) + "\n"),
            std::string::npos)
      << run.out;
  // There was no packet to unpack, so the kept file holds the new records and nothing before them.
  EXPECT_EQ(SplitRecords(ReadFile(WorkDirPath(dir) + "/MAIL.MSG")).size(), kComplaints);
  EXPECT_EQ(ListDir(PacketPath(dir)), std::vector<std::string>{"inside"});
}

// A run that finds the packet in another run's hands waits for it, and then
// adds to what that run packed: two runs at once each packed their own
// MAIL.MSG, and one run's records were lost.
TEST(ReplyPacket, RunWaitsForTheRunThatHoldsThePacket) {
  ScratchDir dir;
  WriteScene(dir);
  // The test is the other run: it holds the lock until this run waits.
  int lock = open((PacketPath(dir) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  // The lock belongs to the open file and not to the process. O_CLOEXEC keeps the programs started
  // from here from inheriting it; a copy left in one of them would hold the lock after the close
  // below, and the run would go on waiting.
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  const std::string waiting = "Waiting for another run to finish with " + PacketPath(dir) + ".\n";
  const std::string other = Record("From: other@example.net\n\npacked meanwhile\n");
  bool released = false;
  auto run = testsupport::RunTolva(
      dir.path(), {.env = {"TZ=EST5EDT"}, .on_output = [&](const std::string& out) {
                     // Output may arrive in several pieces, so this waits until the whole line is
                     // there; the flag keeps a later call from packing and closing a second time.
                     if (released || out.find(waiting) == std::string::npos) return;
                     // The packet must be complete before the lock is released, or the waiting run
                     // could go on without these records.
                     MakePacket(dir, {{"REPLIES", kMailLine}, {"MAIL.MSG", other}});
                     close(lock);
                     released = true;
                   }});
  // If the run ended without waiting, the callback never closed the descriptor.
  if (!released) close(lock);
  ASSERT_TRUE(released) << "the run did not wait:\n" << run.out;
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The first and the last occurrence are the same one. Both searches would also agree on a
  // missing line, but the assertion on the flag has ruled that out.
  EXPECT_EQ(run.out.find(waiting), run.out.rfind(waiting)) << "said once";
  // "Reading reader/CONFIG" and its LF are 22 characters, so the waiting line must follow
  // directly: the packet's name, and with it the lock's, is known only from CONFIG.
  EXPECT_EQ(run.out.find(waiting), run.out.find("Reading reader/CONFIG\n") + 22) << run.out;
  const std::string mail = UnpackPacket(dir)["MAIL.MSG"];
  // The packet did not exist when the run began, so this record is found only if the run looks for
  // the packet after it has the lock.
  EXPECT_EQ(mail.substr(0, other.size()), other);
  EXPECT_EQ(SplitRecords(mail).size(), 1 + kComplaints);
}

}  // namespace
